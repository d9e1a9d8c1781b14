// Paths as the command line gives them (UTF-8) in the library's form (UTF-16).
#pragma once

#include <optional>
#include <string>

namespace tool {

// Strict UTF-8 to UTF-16: no overlong forms, no surrogates, nothing above
// U+10FFFF; nullopt for anything else.
std::optional<std::u16string> utf8ToUtf16(const std::string& text);

// utf8ToUtf16 of a path; when it is not UTF-8, tells the user which path.
std::optional<std::u16string> widePath(const std::string& path, const std::string& role);

}  // namespace tool
