#pragma once
// C-linkage exports of the closed `plinth` base library (libplinth.so).
#include "ILogger.h"

extern "C" {
// Stores a logger carrying one reference for the caller through `logger`
// and returns 0, or returns non-zero when no logger can be had.
int createLogger(ILogger** logger);
}
