#include "Messages.h"

#include <cstdio>

namespace tool {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

void tell(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::fflush(stderr);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitUsage;
}

int refuse(const std::string& message) {
    tell(message);
    return kExitUsage;
}

}  // namespace tool
