// The input, read as little-endian UTF-16 code units, goes through
// utf16ToUtf8; the output is decoded again by a decoder of this file and must
// give back the input with its unpaired high surrogates dropped.
//
// Decoding rules: every sequence has its shortest form; three-byte sequences
// ED B0 80 .. ED BF BF give back a lone low surrogate; four-byte sequences
// give a code point from U+10000 to U+10FFFF, that is a surrogate pair.
// A high surrogate never appears on its own in the output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "support/Utf16ToUtf8.h"

namespace {

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The input as it should come back.
std::u16string expectedUnits(const std::u16string& in) {
    std::u16string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (isHigh(in[i])) {
            if (i + 1 < in.size() && isLow(in[i + 1])) {
                out += in[i];
                out += in[i + 1];
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

unsigned continuation(const std::string& bytes, std::size_t at) {
    FUZZ_CHECK(at < bytes.size());
    const auto byte = static_cast<unsigned char>(bytes[at]);
    FUZZ_CHECK((byte & 0xC0) == 0x80);
    return byte & 0x3F;
}

std::u16string decode(const std::string& bytes) {
    std::u16string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        uint32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
            i += 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = ((lead & 0x1Fu) << 6) | continuation(bytes, i + 1);
            FUZZ_CHECK(cp >= 0x80);
            i += 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = ((lead & 0x0Fu) << 12) | (continuation(bytes, i + 1) << 6) |
                 continuation(bytes, i + 2);
            FUZZ_CHECK(cp >= 0x800);
            // Of the surrogates only a lone low one is ever encoded.
            FUZZ_CHECK(!(cp >= 0xD800 && cp <= 0xDBFF));
            i += 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = ((lead & 0x07u) << 18) | (continuation(bytes, i + 1) << 12) |
                 (continuation(bytes, i + 2) << 6) | continuation(bytes, i + 3);
            FUZZ_CHECK(cp >= 0x10000 && cp <= 0x10FFFF);
            i += 4;
        } else {
            FUZZ_FAIL("a continuation byte or F8..FF where a sequence should begin");
        }
        if (cp >= 0x10000) {
            const uint32_t offset = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string utf8 = tessel_duvu::utf16ToUtf8(units);
    FUZZ_CHECK(decode(utf8) == expectedUnits(units));
    return 0;
}
