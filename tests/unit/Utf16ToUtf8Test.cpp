/*
 * Checks the conversion from UTF-16 to UTF-8 against a table of code units and expected bytes. One
 * parameterized test runs once for each row, so a failing row is reported by itself with its units
 * in hex. Two plain tests then cover where a wide path ends and how an ASCII path comes out.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/Utf16ToUtf8.h"

namespace {

struct Case {
    std::vector<char16_t> units;
    std::vector<unsigned char> bytes;
};

// Must stay in the namespace of Case, since GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Case& c, std::ostream* out) {
    *out << std::hex << "units";
    for (char16_t unit : c.units) {
        *out << ' ' << static_cast<unsigned>(unit);
    }
}

// Builds from an iterator pair, which unlike a C string would keep zero bytes.
std::string bytesOf(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class Utf16ToUtf8Cases : public ::testing::TestWithParam<Case> {};

TEST_P(Utf16ToUtf8Cases, EncodesByTheRules) {
    const Case& c = GetParam();
    EXPECT_EQ(tessel_duvu::utf16ToUtf8(std::u16string(c.units.begin(), c.units.end())),
              bytesOf(c.bytes));
}

// The single-unit rows sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800.
// The pair D800 DC00 is U+10000, the first code point with four bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16ToUtf8Cases,
    ::testing::Values(
        Case{{}, {}},
        Case{{0x61, 0x62, 0x63}, {0x61, 0x62, 0x63}},
        Case{{0x00E9}, {0xC3, 0xA9}},
        Case{{0x20AC}, {0xE2, 0x82, 0xAC}},
        Case{{0x007F}, {0x7F}},
        Case{{0x0080}, {0xC2, 0x80}},
        Case{{0x07FF}, {0xDF, 0xBF}},
        Case{{0x0800}, {0xE0, 0xA0, 0x80}},
        Case{{0xFFFF}, {0xEF, 0xBF, 0xBF}},
        // Surrogate pairs.
        Case{{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        Case{{0xD800, 0xDC00}, {0xF0, 0x90, 0x80, 0x80}},
        Case{{0xDBFF, 0xDFFF}, {0xF4, 0x8F, 0xBF, 0xBF}},
        // Lone low surrogates keep their own value.
        Case{{0x0041, 0xDC00}, {0x41, 0xED, 0xB0, 0x80}},
        Case{{0x0041, 0xDFFF}, {0x41, 0xED, 0xBF, 0xBF}},
        Case{{0xDC00}, {0xED, 0xB0, 0x80}},
        Case{{0xD83D, 0xDE00, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80, 0xED, 0xB8, 0x80}},
        // Unpaired high surrogates are dropped.
        Case{{0xD83D, 0x0041}, {0x41}},
        Case{{0x0041, 0xD83D}, {0x41}},
        Case{{0xD83D}, {}},
        Case{{0xD800, 0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}}));

TEST(Utf16ToUtf8, PathStopsAtItsFirstZeroUnit) {
    // The x after the first zero would show up if the array's length were used.
    const char16_t path[] = {u'/', u't', 0, u'x', 0};
    EXPECT_EQ(tessel_duvu::utf16ToUtf8(tessel_duvu::wideFromPath(path)), "/t");
    EXPECT_EQ(tessel_duvu::utf16ToUtf8(tessel_duvu::wideFromPath(u"")), "");
}

TEST(Utf16ToUtf8, AsciiPathComesOutByteForByte) {
    EXPECT_EQ(tessel_duvu::utf16ToUtf8(u"/tmp/in put-1.mp4"), "/tmp/in put-1.mp4");
}

}  // namespace
