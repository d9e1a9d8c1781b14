// The manual page, tessel-convert(1), in roff: made at build time from the
// same blocks as --help (`tessel-convert __generate man`).
#pragma once

#include <string>

namespace tool {

std::string manPage();

}  // namespace tool
