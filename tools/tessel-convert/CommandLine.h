// The arguments of one command: its paths and its options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tool {

// How progress is shown: a bar on a terminal and plain lines elsewhere,
// JSON lines on standard output, or not at all.
enum class ProgressMode { Automatic, Json, None };

struct CommandLine {
    std::vector<std::string> positional;
    std::optional<std::string> argsFile;   // --args FILE
    std::vector<std::string> assignments;  // each --set Key=Value, in order
    bool force = false;                    // -f, --force
    bool quiet = false;                    // -q, --quiet
    bool help = false;                     // -h, --help
    ProgressMode progress = ProgressMode::Automatic;
};

// Splits `args`. Options may stand anywhere; "--" ends them. A valued long
// option takes its value as "--name=value" or as the next argument.
// `documentOptions` admits --args and --set (convert only). Returns the
// usage error, if any.
std::optional<std::string> parseCommandLine(const std::vector<std::string>& args, bool documentOptions,
                                            CommandLine& out);

}  // namespace tool
