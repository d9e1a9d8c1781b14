/*
 * Walks the UTF-16 units once, holding a high surrogate back until the next unit shows whether it
 * completes a pair, and emits one to four bytes per code point. dropsHighSurrogate applies the
 * same pairing test without converting, so the two must change together.
 */
#include "Utf16ToUtf8.h"

#include <cstdint>

namespace tessel_duvu {
namespace {

void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp <= 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        out += static_cast<char>(0xC0 | ((cp >> 6) & 0x1F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string utf16ToUtf8(const std::u16string& wide) {
    std::string out;
    out.reserve(wide.size());
    uint32_t pending = 0;
    bool hasPending = false;
    for (char16_t unit : wide) {
        const uint32_t u = unit;
        if (isHighSurrogate(u)) {
            // 0xD83D gives 0x1F400, whose low ten bits are zero to take the low surrogate; a
            // second high surrogate in a row overwrites the first.
            pending = 0x10000 + ((u - 0xD800) << 10);
            hasPending = true;
            continue;
        }
        // After 0xD83D, 0xDE00 gives 0x1F400 | 0x200 = 0x1F600, written as F0 9F 98 80.
        const uint32_t cp = (hasPending && isLowSurrogate(u)) ? (pending | (u - 0xDC00)) : u;
        appendCodePoint(out, cp);
        hasPending = false;
    }
    return out;
}

bool dropsHighSurrogate(std::u16string_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // The end test comes first, so wide[i + 1] is not read past the view.
        if (isHighSurrogate(wide[i]) && (i + 1 == wide.size() || !isLowSurrogate(wide[i + 1]))) {
            return true;
        }
    }
    return false;
}

// Needs a non-null path, since the string constructor scans it for the terminator.
std::u16string wideFromPath(const char16_t* path) { return std::u16string(path); }

}  // namespace tessel_duvu
