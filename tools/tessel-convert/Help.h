// What --help, `help COMMAND` and --version print.
#pragma once

#include "CommandTable.h"

#include <cstdio>

namespace tool {

// The whole help.
void printHelp(std::FILE* out);

// The page of one command.
void printCommandHelp(std::FILE* out, const CommandSpec& command);

// The tool's version and the path of the library it runs with.
void printVersion(std::FILE* out);

}  // namespace tool
