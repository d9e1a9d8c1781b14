/*
 * Writes the tool's messages to standard error with control characters escaped, flushing after
 * each. usageError and refuse also return the usage status, so that a command can report and end
 * in one return statement.
 */
#include "Messages.h"

#include <cstdio>

namespace tool {

void tell(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, escapeControls(message).c_str());
    std::fflush(stderr);
}

int usageError(const std::string& message, const std::string& command) {
    const std::string help = command.empty() ? std::string(kProgram) + " --help"
                                             : std::string(kProgram) + " help " + command;
    // The line break before the hint belongs to the format, because escapeControls would turn one
    // inside the message into a visible \n.
    std::fprintf(stderr, "%s: %s\nTry '%s'.\n", kProgram, escapeControls(message).c_str(), help.c_str());
    std::fflush(stderr);
    return kExitUsage;
}

int refuse(const std::string& message) {
    tell(message);
    return kExitUsage;
}

}  // namespace tool
