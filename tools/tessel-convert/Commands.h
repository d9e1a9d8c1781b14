// The tool's commands; each takes the arguments after its name and returns
// the exit status.
#pragma once

#include "CommandLine.h"

#include <optional>
#include <string>
#include <vector>

namespace tool {

int runConvert(const std::vector<std::string>& args);
int runUnite(const std::vector<std::string>& args);

// Parses a command's arguments, answers --help and checks that there are
// `paths` paths (`needed` names them for the message). Returns the exit
// status when the command ends here.
std::optional<int> readCommandLine(const std::vector<std::string>& args, bool documentOptions,
                                   std::size_t paths, const char* needed, CommandLine& line);

}  // namespace tool
