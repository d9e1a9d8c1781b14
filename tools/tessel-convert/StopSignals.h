// SIGINT, SIGTERM and SIGHUP, which stop a running command, taken
// synchronously; SIGPIPE, which does not. POSIX.
#pragma once

#include <chrono>

namespace tool {

// Blocks SIGINT, SIGTERM and SIGHUP for the calling thread and the threads it starts
// afterwards (the library's and the converter's among them), so that they
// are only taken by waitForStopSignal. Call before any thread is started.
void holdStopSignals();

// Waits up to `timeout` for SIGINT, SIGTERM or SIGHUP; returns its number, or 0 when
// none came.
int waitForStopSignal(std::chrono::milliseconds timeout);

// "SIGINT", "SIGTERM", "SIGHUP".
const char* signalName(int signalNumber);

// Lets a write to a pipe whose reader went away fail with EPIPE instead of
// ending the process by SIGPIPE, so that the command can end in its own
// way: a conversion cancelled, the usual message.
void ignoreBrokenPipe();

// The exit status for a failed write to standard output with `error`: 128
// plus SIGPIPE for a reader that went away (as a shell reports the signal),
// else kExitFailed.
int writeFailureStatus(int error);

// errno after a failed write to standard output, as POSIX names it: on
// Windows the C runtime says EINVAL for a pipe whose reader has gone
// (ERROR_NO_DATA), which is EPIPE here.
int writeErrno();

}  // namespace tool
