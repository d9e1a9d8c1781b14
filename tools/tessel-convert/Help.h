// What --help and --version print.
#pragma once

#include <cstdio>

namespace tool {

void printHelp(std::FILE* out);

// The tool's version and the paths of the library, the converter and the
// logging service it runs with (saying which are our stand-ins).
void printVersion(std::FILE* out);

}  // namespace tool
