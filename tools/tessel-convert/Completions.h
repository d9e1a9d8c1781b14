// Shell completions for bash and zsh, made at build time from the command
// and option tables and the members (`tessel-convert __generate bash|zsh`).
#pragma once

#include <string>

namespace tool {

std::string bashCompletion();
std::string zshCompletion();

}  // namespace tool
