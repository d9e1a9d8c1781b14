#pragma once
#include <string>
#include <string_view>

namespace tessel_duvu {

// Converts UTF-16 units to UTF-8 bytes, never refusing input: an unpaired
// high surrogate is dropped, an unpaired low surrogate is encoded as its own
// value (three bytes ED B0 80 .. ED BF BF).
std::string utf16ToUtf8(const std::u16string& wide);

// True when utf16ToUtf8 would drop a unit of `wide`: a high surrogate that
// no low surrogate follows. The bytes would then name another file.
bool dropsHighSurrogate(std::u16string_view wide);

// The units of a NUL-terminated UTF-16 path, up to its first 0 unit.
std::u16string wideFromPath(const char16_t* path);

}  // namespace tessel_duvu
