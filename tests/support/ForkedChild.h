#pragma once
// Waiting for a forked child with a time limit, so a child that hangs fails
// the test instead of hanging it (POSIX only).
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace testfork {

// How a forked child ended: its exit status, or -1 for a signal, or -2 when
// it had not ended within the time limit (it is killed then).
inline int waitForChild(pid_t child) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace testfork
