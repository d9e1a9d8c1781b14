// Strict UTF-8, one character at a time: for quoting names and for turning
// paths into UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

// The length of the UTF-8 character at `at` in `text`, its code point through
// `codePoint`; 0 when the bytes there are no character (a stray or missing
// continuation byte, an overlong form, a surrogate, anything above U+10FFFF).
std::size_t utf8CharacterAt(const std::string& text, std::size_t at, uint32_t& codePoint);

}  // namespace tool
