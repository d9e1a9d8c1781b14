/*
 * Checks how parseConversionArguments judges an argument document and what it stores. Refused
 * documents are compared by result code, log text and logged line number; accepted ones by the
 * fields they fill, with attention to values too wide for their field. Most documents come from
 * argumentsJson(), whose extra members override the same names in a complete document because the
 * last duplicate counts. The fake logger collects entries across parses, so a test that parses
 * repeatedly resets it before each round.
 */
#include <cstring>

#include "Fixture.h"
#include "support/ResultCodes.h"
#include "support/ConversionArguments.h"

namespace {

using namespace tessel_duvu;

// One document and its expected outcome. An empty message means that nothing may be logged, and
// line is then ignored.
struct DocumentCase {
    const char* name;
    std::string json;
    int result;
    std::string message;  // the one log text expected, "" for none
    // The line number carried by the log entry, not a position in the JSON text. It must match
    // what the library passes to the logger.
    int line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DocumentCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

// A missing member and one of the wrong type give the same text, so one helper serves both.
std::string invalid(const char* key) { return std::string("tessel_conv_raw | ") + key + " is invalid"; }

class DocumentCases : public FakesTest, public ::testing::WithParamInterface<DocumentCase> {};

// An accepted document must parse silently. A refused one must leave exactly one entry, so a
// parser that went on to report later members would fail here.
TEST_P(DocumentCases, ResultAndTheOneMessage) {
    const DocumentCase& c = GetParam();
    ConversionArguments arguments;
    EXPECT_EQ(parseConversionArguments(c.json.c_str(), arguments), c.result);
    const auto entries = fake::logger().entries();
    if (c.message.empty()) {
        EXPECT_TRUE(entries.empty());
        return;
    }
    // Stops the test when there is no entry, since entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].line, c.line);
    if (c.result == kResultFailed) {
        // jansson's own description follows the fixed text.
        EXPECT_EQ(entries[0].text.rfind(c.message, 0), 0u) << entries[0].text;
        // The entry must be longer than the fixed text, which shows that a description was really
        // appended.
        EXPECT_GT(entries[0].text.size(), c.message.size());
    } else {
        EXPECT_EQ(entries[0].text, c.message);
    }
}

// Start of the message for text that jansson cannot load. Such a document fails before any member
// is looked at, hence kResultFailed and not kResultInvalidArgument.
const std::string kJsonLoads = "tessel_conv_raw | json_loads return ";

// OutOfRange fails although Extra is not a member the library needs: 99999999999999999999 exceeds
// the 64-bit maximum 9223372036854775807, so the load itself fails. TopLevelArray does load, but
// has no members, so the first one checked is reported. FirstFaultOnly has two bad members and
// names AudioChannels, which is checked before VideoWidth. RealFrameRate shows that 29.97 is
// refused although the field is a double: the JSON number must be an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentCases,
    ::testing::Values(
        DocumentCase{"Complete", argumentsJson(), 0, "", 0},
        DocumentCase{"EmptyText", "", kResultFailed, kJsonLoads, 364},
        DocumentCase{"Truncated", R"({"AudioBitrate":1,)", kResultFailed, kJsonLoads, 364},
        DocumentCase{"OutOfRange", argumentsJson(R"("Extra":99999999999999999999)"), kResultFailed, kJsonLoads, 364},
        DocumentCase{"NotUtf8", "{\"A\xff\":1}", kResultFailed, kJsonLoads, 364},
        DocumentCase{"EmptyObject", "{}", kResultInvalidArgument, invalid("AudioBitrate"), 177},
        DocumentCase{"TopLevelArray", "[1,2]", kResultInvalidArgument, invalid("AudioBitrate"), 177},
        DocumentCase{"FirstFaultOnly", argumentsJson(R"("AudioChannels":"2","VideoWidth":1280.5)"),
                     kResultInvalidArgument, invalid("AudioChannels"), 189},
        DocumentCase{"RealFrameRate", argumentsJson(R"("VideoFrameRate":29.97)"),
                     kResultInvalidArgument, invalid("VideoFrameRate"), 285},
        DocumentCase{"BooleanAcceleration", argumentsJson(R"("AcceleratorActivated":true)"),
                     kResultInvalidArgument, invalid("AcceleratorActivated"), 357},
        DocumentCase{"NullPriority", argumentsJson(R"("ConvPriority":null)"),
                     kResultInvalidArgument, invalid("ConvPriority"), 344},
        DocumentCase{"ObjectContainer", argumentsJson(R"("Container":{})"),
                     kResultInvalidArgument, invalid("Container"), 249},
        DocumentCase{"LowerCaseKey", R"({"audioBitrate":1})", kResultInvalidArgument, invalid("AudioBitrate"), 177},
        DocumentCase{"ExtraMembers", argumentsJson(R"("Note":"x","List":[1],"Nested":{"a":null})"), 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every member, missing alone, is named with its own line, in table order.
TEST_F(FakesTest, EachMissingMemberCarriesItsLine) {
    const std::pair<const char*, int> members[] = {
        {"AudioBitrate", 177}, {"AudioChannels", 189}, {"AudioFormat", 201}, {"AudioSampleRate", 213},
        {"AudioIndex", 225},   {"AudioId", 237},       {"Container", 249},   {"VideoCodec", 261},
        {"VideoBitrate", 273}, {"VideoFrameRate", 285}, {"VideoHeight", 297}, {"VideoWidth", 309},
        {"VideoIndex", 321},   {"VideoId", 333},       {"ConvPriority", 344}, {"AcceleratorActivated", 357}};
    for (const auto& [key, line] : members) {
        // Keeps the count at one entry per round.
        fake::logger().reset();
        // A duplicate with a string value wins over the good one (last counts).
        const std::string json = argumentsJson(std::string("\"") + key + "\":\"x\"");
        ConversionArguments arguments;
        EXPECT_EQ(parseConversionArguments(json.c_str(), arguments), kResultInvalidArgument) << key;
        const auto entries = fake::logger().entries();
        ASSERT_EQ(entries.size(), 1u) << key;
        EXPECT_EQ(entries[0].text, invalid(key));
        EXPECT_EQ(entries[0].line, line);
    }
}

// Mixes values that fit with values that do not. The fields whose members are not overridden here
// must show the values of the fixture's document, such as 4 for Container, where the header's
// default is 1.
TEST_F(FakesTest, ValuesLandInTheirFields) {
    const std::string json = argumentsJson(
        R"("AudioBitrate":3000000000,"VideoBitrate":-5000000000,"AudioChannels":4294967297,)"
        R"("AudioIndex":-1,"VideoFrameRate":9007199254740993,"VideoWidth":-2147483649,)"
        R"("ConvPriority":-3,"AudioSampleRate":44100)");
    ConversionArguments arguments;
    ASSERT_EQ(parseConversionArguments(json.c_str(), arguments), 0);
    // Bitrates keep the full 64-bit value.
    EXPECT_EQ(arguments.audio.audioBitrate, 3000000000LL);
    EXPECT_EQ(arguments.video.videoBitrate, -5000000000LL);
    // 32-bit fields keep the low 32 bits.
    EXPECT_EQ(arguments.audio.audioChannels, 1);
    // Narrowing keeps small negative numbers: the low 32 bits of -1 still read as -1.
    EXPECT_EQ(arguments.audio.audioIndex, -1);
    // -2147483649 is one below the 32-bit minimum. Its low 32 bits are 0x7FFFFFFF, so it wraps to
    // the maximum and is not clamped.
    EXPECT_EQ(arguments.video.videoWidth, 2147483647);
    EXPECT_EQ(arguments.audio.audioSampleRate, 44100);
    EXPECT_EQ(arguments.audio.audioFormat, 3);
    EXPECT_EQ(arguments.audio.audioId, 1);
    EXPECT_EQ(arguments.video.container, 4);
    EXPECT_EQ(arguments.video.videoCodec, 5);
    EXPECT_EQ(arguments.video.videoHeight, 720);
    EXPECT_EQ(arguments.video.videoId, 2);
    EXPECT_EQ(arguments.priority, -3);
    // The frame rate is converted from the full value to the nearest double.
    EXPECT_EQ(arguments.video.videoFrameRate, 9007199254740992.0);
    // Fields no member fills stay zero.
    const unsigned char zeros[8] = {};
    EXPECT_EQ(std::memcmp(arguments.video.unset32, zeros, 8), 0);
    EXPECT_EQ(std::memcmp(arguments.audio.unset24, zeros, 8), 0);
}

// The value is pasted into the JSON as it stands, so it must be a valid JSON integer.
struct AccelerationCase {
    const char* value;
    bool on;
};

void PrintTo(const AccelerationCase& c, std::ostream* out) { *out << "AcceleratorActivated=" << c.value; }

class Acceleration : public FakesTest, public ::testing::WithParamInterface<AccelerationCase> {};

// The member is narrowed to 32 bits first and then compared with 1. Switching on leaves one entry
// at level 6; staying off is silent.
TEST_P(Acceleration, OnExactlyWhenTheNarrowedValueIsOne) {
    const std::string json =
        argumentsJson(std::string("\"AcceleratorActivated\":") + GetParam().value);
    ConversionArguments arguments;
    ASSERT_EQ(parseConversionArguments(json.c_str(), arguments), 0);
    EXPECT_EQ(arguments.acceleration, GetParam().on);
    const auto entries = fake::logger().entries();
    if (GetParam().on) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, 6);
        EXPECT_EQ(entries[0].line, 353);
        EXPECT_EQ(entries[0].text, "tessel_conv_raw | AcceleratorActivated!");
    } else {
        EXPECT_TRUE(entries.empty());
    }
}

// 2 and -1 show that a nonzero value is not enough. 4294967297 is 2^32 + 1, whose low 32 bits are
// 1, so it switches acceleration on.
INSTANTIATE_TEST_SUITE_P(Table, Acceleration,
                         ::testing::Values(AccelerationCase{"1", true}, AccelerationCase{"0", false},
                                           AccelerationCase{"2", false}, AccelerationCase{"-1", false},
                                           AccelerationCase{"4294967297", true}));

}  // namespace
