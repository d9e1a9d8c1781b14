// SIGINT and SIGTERM, which stop a running command, taken synchronously.
#pragma once

#include <chrono>

namespace tool {

// Blocks SIGINT and SIGTERM for the calling thread and the threads it starts
// afterwards (the library's and the converter's among them), so that they
// are only taken by waitForStopSignal. Call before any thread is started.
void holdStopSignals();

// Waits up to `timeout` for SIGINT or SIGTERM; returns its number, or 0 when
// none came.
int waitForStopSignal(std::chrono::milliseconds timeout);

// "SIGINT", "SIGTERM".
const char* signalName(int signalNumber);

}  // namespace tool
