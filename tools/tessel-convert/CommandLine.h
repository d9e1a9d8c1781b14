// The arguments of one command: its operands and its options.
#pragma once

#include "CommandTable.h"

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
    bool keepPartial = false;              // --keep-partial
    bool quiet = false;                    // -q, --quiet
    bool help = false;                     // -h, --help
    ProgressMode progress = ProgressMode::Automatic;
};

// Splits the arguments of `command` by the option table. Options may stand
// anywhere and "--" ends them; a valued long option takes its value as
// "--name=value" or as the next argument; short flags combine ("-fq").
// Returns the usage error, if any: an unknown option with the names it is
// close to, or one that belongs to another command.
std::optional<std::string> parseCommandLine(const CommandSpec& command, const std::vector<std::string>& args,
                                            CommandLine& out);

}  // namespace tool
