// What --help, `help COMMAND` and --version print.
#pragma once

#include "CommandTable.h"

#include <cstdio>

namespace tool {

// The whole help.
void printHelp(std::FILE* out);

// The page of one command.
void printCommandHelp(std::FILE* out, const CommandSpec& command);

// The tool's version and the paths of the library, the converter and the
// logging service it runs with (saying which are our stand-ins).
void printVersion(std::FILE* out);

}  // namespace tool
