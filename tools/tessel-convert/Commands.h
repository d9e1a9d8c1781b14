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
int runDefaults(const std::vector<std::string>& args);
int runHelp(const std::vector<std::string>& args);

// Hidden: `__generate man|bash|zsh FILE` writes the manual page or a shell
// completion, made from the tool's tables; the build calls it.
int runGenerate(const std::vector<std::string>& args);

// Parses the arguments of the command `name`, answers --help with its page
// and checks its operands: as many as it takes (an extra one is named), and
// none of them "-", as no command reads standard input or writes its output
// to standard output. Returns the exit status when the command ends here.
std::optional<int> readCommandLine(const char* name, const std::vector<std::string>& args, CommandLine& line);

}  // namespace tool
