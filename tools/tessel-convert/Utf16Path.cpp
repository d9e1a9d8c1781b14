/*
 * Converts a path one character at a time, with utf8CharacterAt doing the validation, and gives up
 * on the whole text at the first bad byte. widePath adds the message for the user, so its callers
 * need only stop.
 */
#include "Utf16Path.h"

#include "Messages.h"
#include "Utf8.h"

#include <cstdint>

namespace tool {

std::optional<std::u16string> utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input: no character takes more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        uint32_t codePoint = 0;
        const std::size_t length = utf8CharacterAt(text, i, codePoint);
        if (length == 0) {
            return std::nullopt;
        }
        if (codePoint >= 0x10000) {
            // A surrogate pair carries 20 bits, ten in each half: U+1F600 leaves 0xF600, which
            // gives 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        i += length;
    }
    return out;
}

std::optional<std::u16string> widePath(const std::string& path, const std::string& role) {
    std::optional<std::u16string> wide = utf8ToUtf16(path);
    if (!wide) {
        tell("the " + role + " path " + quoted(path) + " is not valid UTF-8");
    }
    return wide;
}

}  // namespace tool
