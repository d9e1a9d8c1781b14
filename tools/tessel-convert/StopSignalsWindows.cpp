// Windows: Ctrl-C, Ctrl-Break and the console's closing, through the
// console's control handler, stand for SIGINT, SIGBREAK and SIGTERM, so a
// stopped command ends with the same messages and statuses (128 + number).
#include "StopSignals.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "Messages.h"

namespace tool {
namespace {

constexpr int kCtrlC = SIGINT;
constexpr int kCtrlBreak = SIGBREAK;
constexpr int kConsoleClosed = SIGTERM;
// Windows ends the process soon after a close notice (5 s); the handler
// waits a little less, while the command cancels, closes its task and
// returns, which ends the process first.
constexpr DWORD kCloseGrace = 4500;

std::atomic<int> received{0};
HANDLE arrived = nullptr;  // set when a notice came

BOOL WINAPI onConsoleControl(DWORD type) {
    int number = 0;
    switch (type) {
        case CTRL_C_EVENT: number = kCtrlC; break;
        case CTRL_BREAK_EVENT: number = kCtrlBreak; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: number = kConsoleClosed; break;
        default: return FALSE;
    }
    int none = 0;
    received.compare_exchange_strong(none, number);
    SetEvent(arrived);
    if (number == kConsoleClosed) {
        Sleep(kCloseGrace);
    }
    return TRUE;
}

}  // namespace

void holdStopSignals() {
    if (arrived == nullptr) {
        arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(&onConsoleControl, TRUE);
    }
}

int waitForStopSignal(std::chrono::milliseconds timeout) {
    if (arrived != nullptr) {
        WaitForSingleObject(arrived, static_cast<DWORD>(timeout.count()));
    } else {
        Sleep(static_cast<DWORD>(timeout.count()));
    }
    return received.load();
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
        case kCtrlC: return "Ctrl-C";
        case kCtrlBreak: return "Ctrl-Break";
        case kConsoleClosed: return "the console's closing";
        default: return "a console notice";
    }
}

// Windows has no SIGPIPE: a write to a pipe whose reader went away fails
// with EPIPE already.
void ignoreBrokenPipe() {}

// The status a POSIX shell reports for SIGPIPE (128 + 13), so that scripts
// see the same status on both.
int writeFailureStatus(int error) { return error == EPIPE ? 128 + 13 : kExitFailed; }

int writeErrno() {
    const int error = errno != 0 ? errno : EIO;
    // The C runtime maps ERROR_NO_DATA (a pipe being closed) to EINVAL; a
    // write to a pipe fails with EINVAL for no other cause.
    if (error == EINVAL && (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE ||
                            GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE)) {
        return EPIPE;
    }
    return error;
}

}  // namespace tool
