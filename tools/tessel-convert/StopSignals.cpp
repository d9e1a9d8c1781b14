#include "StopSignals.h"

#include "Messages.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace tool {
namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);  // a terminal that went away: as SIGTERM
    return signals;
}

}  // namespace

void holdStopSignals() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int waitForStopSignal(std::chrono::milliseconds timeout) {
    const sigset_t signals = stopSignals();
    timespec interval{};
    interval.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // The rest below a second, in nanoseconds: 1500 ms becomes 1 s and 500000000 ns. sigtimedwait
    // refuses a tv_nsec of a full second or more.
    interval.tv_nsec = static_cast<long>((timeout.count() % 1000) * 1000000L);
    // A timeout and an interruption by another signal's handler both give -1, so 0 can also come
    // back before the timeout is over.
    const int taken = sigtimedwait(&signals, nullptr, &interval);
    return taken > 0 ? taken : 0;
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void ignoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

int writeErrno() { return errno != 0 ? errno : EIO; }

int writeFailureStatus(int error) {
    return error == EPIPE ? 128 + SIGPIPE : kExitFailed;
}

}  // namespace tool
