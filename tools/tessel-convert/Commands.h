// The tool's commands; each takes the arguments after its name and returns
// the exit status.
#pragma once

#include <string>
#include <vector>

namespace tool {

int runConvert(const std::vector<std::string>& args);
int runUnite(const std::vector<std::string>& args);

}  // namespace tool
