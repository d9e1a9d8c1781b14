// How the tool speaks to its user: the program name, exit statuses and the
// one-line messages on standard error.
#pragma once

#include "Quoting.h"

#include <string>

namespace tool {

constexpr const char* kProgram = "tessel-convert";

// Exit statuses besides 0 and 128 + the signal that stopped a command.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints "tessel-convert: <message>" to standard error, any non-printing
// character in it escaped.
void tell(const std::string& message);

// Prints the message and the hint to the help (of `command`, when given);
// returns kExitUsage.
int usageError(const std::string& message, const std::string& command = "");

// Prints the message about a file or a value the user gave; returns kExitUsage.
int refuse(const std::string& message);

}  // namespace tool
