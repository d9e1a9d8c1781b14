#include "Commands.h"
#include "Help.h"
#include "Messages.h"

#include <cstdio>

namespace tool {

std::optional<int> readCommandLine(const std::vector<std::string>& args, bool documentOptions,
                                   std::size_t paths, const char* needed, CommandLine& line) {
    if (std::optional<std::string> problem = parseCommandLine(args, documentOptions, line)) {
        return usageError(*problem);
    }
    if (line.help) {
        printHelp(stdout);
        return 0;
    }
    if (line.positional.size() != paths) {
        return usageError(needed);
    }
    return std::nullopt;
}

}  // namespace tool
