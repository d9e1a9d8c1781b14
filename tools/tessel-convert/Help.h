// What --help and --version print.
#pragma once

#include <cstdio>

namespace tool {

void printHelp(std::FILE* out);

// The tool's version and the path of the library it runs with.
void printVersion(std::FILE* out);

}  // namespace tool
