/*
 * Calls the library's exported functions as a host would and checks what comes back: the result
 * code, the calls recorded by the fake converter and, where it matters, the messages recorded by
 * the fake logger. A test scripts the converter's answers first, then makes its calls, then reads
 * the recordings; the fakes are shared by the tests and emptied in SetUp, so nothing carries over.
 * A conversion runs on a worker, so tests either poll its progress to 100 or close the task, which
 * joins the worker, before they look at what the converter saw. One table describes where each
 * document member lands in the parameter blocks, another which UTF-16 paths are refused.
 */
#include <climits>
#include <cstring>
#include <thread>

#include "Fixture.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using ::testing::ElementsAre;

class EntryPoints : public FakesTest {
protected:
    // A fixture member is built before SetUp and destroyed after TearDown, so it outlives whatever
    // a test body starts and closes.
    fake::FakeWaiter waiter;
};

TEST_F(EntryPoints, PassThroughsReturnTheConverterResultUnchanged) {
    // Zero, both signs and both ends of int: a result that was clamped, or mapped to one of the
    // library's own codes, would differ for at least one of them.
    for (int result : {0, 1, -1, INT_MAX, INT_MIN, 100006}) {
        script().saveFrameResult = result;
        script().audioConvResult = result;
        EXPECT_EQ(tessel_saveFrameRaw(3, -4, 1.5), result);
        EXPECT_EQ(tessel_audioConvRaw(u"/ab", u"/cde", 44100, 2), result);
    }
    // The arguments are the same in each round, so the first two calls stand for the rest. The
    // paths differ in length, 3 and 4 units, so swapped ones would show as (4,3,...).
    const auto recorded = calls();
    EXPECT_EQ(recorded[0], "saveFrameRaw(3,-4,1.5)");
    EXPECT_EQ(recorded[1], "audioConvRaw(3,4,44100,2)");
    EXPECT_TRUE(fake::logger().entries().empty());
}

TEST_F(EntryPoints, ConversionThroughTheExportsFromStartToClose) {
    script().progress = {100};
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    EXPECT_GT(id, 0u);
    double progress = 0;
    // Starts at a value the finished task must not report, so the 0 expected below has to be
    // written by the query.
    int code = -1;
    // The worker finishes in its own time, hence the polling. A failing query leaves the test
    // through the ASSERT instead of looping on an unchanged progress; 100.0 is exact in a double,
    // so comparing with != is sound.
    do {
        ASSERT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_OK);
        std::this_thread::yield();
    } while (progress != 100.0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
    // The first close made the library forget the id, so closing or querying it again fails.
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_E_FAILED);
    EXPECT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_E_FAILED);
    // A failing query still writes the code: it was 0 after the conversion and must now hold the
    // failure.
    EXPECT_EQ(code, TESSEL_E_FAILED);
}

// Every member with a value of its own, so each store shows at its offset.
struct MemberValue {
    const char* key;
    long long value;
    enum Block { Video, Audio, Task } block;
    // Bytes from the start of VideoParams or AudioParams. Task rows belong to neither block, so
    // their 0 is a filler that nothing reads.
    std::size_t offset;
    enum Width { Int32, Int64, Double } width;
};

// No two rows share a value, so a store that takes the wrong member is noticed. Within a block the
// ranges don't overlap, but they leave gaps: bytes 24 to 31 of the audio block and 32 to 39 of the
// video block are in no row and must stay zero. A member added to either struct needs a row here.
const MemberValue kDistinctMembers[] = {
    {"AudioBitrate", 1000011, MemberValue::Audio, 8, MemberValue::Int64},
    {"AudioChannels", 12, MemberValue::Audio, 20, MemberValue::Int32},
    {"AudioFormat", 13, MemberValue::Audio, 32, MemberValue::Int32},
    {"AudioSampleRate", 14, MemberValue::Audio, 16, MemberValue::Int32},
    {"AudioIndex", 15, MemberValue::Audio, 4, MemberValue::Int32},
    {"AudioId", 16, MemberValue::Audio, 0, MemberValue::Int32},
    {"Container", 17, MemberValue::Video, 40, MemberValue::Int32},
    {"VideoCodec", 18, MemberValue::Video, 44, MemberValue::Int32},
    {"VideoBitrate", 2000019, MemberValue::Video, 16, MemberValue::Int64},
    {"VideoFrameRate", 20, MemberValue::Video, 24, MemberValue::Double},
    {"VideoHeight", 21, MemberValue::Video, 12, MemberValue::Int32},
    {"VideoWidth", 22, MemberValue::Video, 8, MemberValue::Int32},
    {"VideoIndex", 23, MemberValue::Video, 4, MemberValue::Int32},
    {"VideoId", 24, MemberValue::Video, 0, MemberValue::Int32},
    {"ConvPriority", -3, MemberValue::Task, 0, MemberValue::Int32},
    {"AcceleratorActivated", 1, MemberValue::Task, 0, MemberValue::Int32},
};

// The block's bytes as the table says they must be: each value at its
// offset, every other byte zero.
template <typename Block>
Block expectedBlock(MemberValue::Block which) {
    unsigned char bytes[sizeof(Block)] = {};
    for (const MemberValue& member : kDistinctMembers) {
        if (member.block != which) {
            continue;
        }
        const auto int32 = static_cast<int32_t>(member.value);
        const auto int64 = static_cast<int64_t>(member.value);
        const auto real = static_cast<double>(member.value);
        // The value is kept in three forms and the one matching the member's width is copied.
        // VideoFrameRate, 20 in the table, becomes the double 20.0 in bytes 24 to 31, while
        // VideoWidth puts the int32 22 in bytes 8 to 11.
        const void* source = member.width == MemberValue::Int32   ? static_cast<const void*>(&int32)
                             : member.width == MemberValue::Int64 ? static_cast<const void*>(&int64)
                                                                  : static_cast<const void*>(&real);
        std::memcpy(bytes + member.offset, source, member.width == MemberValue::Int32 ? 4 : 8);
    }
    Block block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

TEST_F(EntryPoints, EveryMemberOfTheDocumentReachesTheConverter) {
    std::string json = "{";
    for (const MemberValue& member : kDistinctMembers) {
        // Only the opening brace is there before the first member, so size() > 1 means a comma is
        // due: {"AudioBitrate":1000011 and then ,"AudioChannels":12. The frame rate is written as
        // the integer 20 and still has to arrive as a double.
        json += (json.size() > 1 ? ",\"" : "\"") + std::string(member.key) + "\":" + std::to_string(member.value);
    }
    json += "}";
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    ASSERT_EQ(tessel_conv_close_raw(id), TESSEL_OK);  // joins the worker: its setup has run

    const VideoParams video = fake::converter().lastVideo();
    const AudioParams audio = fake::converter().lastAudio();
    const VideoParams expectedVideo = expectedBlock<VideoParams>(MemberValue::Video);
    const AudioParams expectedAudio = expectedBlock<AudioParams>(MemberValue::Audio);
    // Compared member by member first, so a failure names its key; the whole-block comparisons
    // after the loop then catch stray writes into the gaps.
    for (const MemberValue& member : kDistinctMembers) {
        const unsigned char* got = member.block == MemberValue::Video
                                       ? reinterpret_cast<const unsigned char*>(&video)
                                       : reinterpret_cast<const unsigned char*>(&audio);
        const unsigned char* want = member.block == MemberValue::Video
                                        ? reinterpret_cast<const unsigned char*>(&expectedVideo)
                                        : reinterpret_cast<const unsigned char*>(&expectedAudio);
        if (member.block != MemberValue::Task) {
            EXPECT_EQ(std::memcmp(got + member.offset, want + member.offset,
                                  member.width == MemberValue::Int32 ? 4 : 8),
                      0)
                << member.key;
        }
    }
    EXPECT_EQ(std::memcmp(&video, &expectedVideo, sizeof video), 0) << "bytes outside the members";
    EXPECT_EQ(std::memcmp(&audio, &expectedAudio, sizeof audio), 0) << "bytes outside the members";
    // The members outside the blocks show up as calls: AcceleratorActivated 1 and ConvPriority -3.
    // Container 17, VideoCodec 18 and AudioFormat 13 are also passed when the transcoder is
    // created. Other calls may be recorded too, and the order is not checked.
    EXPECT_THAT(calls(), ::testing::IsSupersetOf({"setAcceleration(1)", "createTranscoder(0,/in,17,18,13)",
                                                  "setOption(ConvPriority,-3)"}));
}

TEST_F(EntryPoints, NullPointersGetTheirAnswers) {
    const std::string json = argumentsJson();
    EXPECT_EQ(tessel_conv_raw(nullptr, u"/out", json.c_str(), nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), nullptr), TESSEL_E_INVALID_ARGUMENT);
    // Null outputs are answered as an invalid argument, not with the TESSEL_E_FAILED that an
    // unknown id gets.
    EXPECT_EQ(tessel_conv_getProgress_raw(1, nullptr, nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_uniteStreams(nullptr, nullptr, nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_TRUE(calls().empty());
}

TEST_F(EntryPoints, SameResultsWithLoggingUnavailable) {
    fake::logger().createResult = -1;
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    // Two different refusals: "{" can't be parsed and fails, while "{}" parses but lacks the
    // members and is an invalid argument.
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", "{", &id), TESSEL_E_FAILED);
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", "{}", &id), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_close_raw(0), TESSEL_E_FAILED);
    script().saveResult = 3;
    EXPECT_EQ(tessel_uniteStreams(u"/a", u"/b", u"/c"), TESSEL_E_UNITE_SAVE_REFUSED);
    EXPECT_TRUE(fake::logger().entries().empty());
}

// Paths whose UTF-8 form would drop a high surrogate are refused before the
// converter sees them; lone low surrogates and pairs pass as they convert.
struct PathCase {
    const char* name;
    bool unite;
    std::u16string first, second, third;  // source, destination (conversion); or the three of uniting
    // Null stands for the complete document from argumentsJson(), so only the paths decide the
    // result.
    const char* json;                     // conversion only
    int result;
    std::vector<std::string> log;         // the whole log, traces included
    int lastLine;                         // line of the last message, 0 when none is checked
    std::string reached;                  // a call the converter must have seen, empty when refused
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class EntryPointPaths : public EntryPoints, public ::testing::WithParamInterface<PathCase> {};

TEST_P(EntryPointPaths, AreRefusedOnlyWhenAUnitWouldBeDropped) {
    const PathCase& c = GetParam();
    if (c.unite) {
        EXPECT_EQ(tessel_uniteStreams(c.first.c_str(), c.second.c_str(), c.third.c_str()), c.result);
    } else {
        const std::string json = c.json != nullptr ? c.json : argumentsJson();
        tessel_task_id id = 0;
        EXPECT_EQ(tessel_conv_raw(c.first.c_str(), c.second.c_str(), json.c_str(), &id), c.result);
        // An accepted path is judged by the worker's save call, so the conversion is followed to
        // 100 before the close. A failing query ends the loop as well, and the close then reports
        // the problem.
        if (c.result == TESSEL_OK) {
            double progress = 0;
            int code = 0;
            while (tessel_conv_getProgress_raw(id, &progress, &code) == TESSEL_OK && progress != 100.0) {
                std::this_thread::yield();
            }
            EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
        }
    }
    EXPECT_EQ(logTexts(), c.log);
    if (c.lastLine != 0) {
        ASSERT_FALSE(fake::logger().entries().empty());
        EXPECT_EQ(fake::logger().entries().back().line, c.lastLine);
        EXPECT_EQ(fake::logger().entries().back().level, 3);
    }
    const auto recorded = calls();
    if (c.reached.empty()) {
        EXPECT_THAT(recorded, ::testing::IsEmpty());
    } else {
        EXPECT_THAT(recorded, ::testing::Contains(c.reached));
    }
}

// A uniting refused for its paths logs the entry trace but not the leaving one; a successful one
// logs both.
const std::string kEnter = "--> tessel_uniteStreams";
const std::string kLeave = "<-- tessel_uniteStreams";

// A high surrogate is refused unless a low one follows directly. In SecondInputHighBeforeAPair,
// D800 is followed by D83D, another high one, so it stands alone although D83D DE00 is a valid
// pair. A lone DC00 passes and becomes the three bytes ED B0 80. DocumentIsCheckedBeforePaths has
// both a bad document and a bad path, and the message must be about the document.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryPointPaths,
    ::testing::Values(
        PathCase{"SourceEndsInHighSurrogate", false, u"/in\xD83D", u"/out", u"", nullptr, TESSEL_E_INVALID_ARGUMENT,
                 {"tessel_conv_raw | sourcePath is not valid UTF-16"}, 366, ""},
        PathCase{"DestinationWouldNameAnotherFile", false, u"/in", u"victim\xDBFF.bin", u"", nullptr,
                 TESSEL_E_INVALID_ARGUMENT, {"tessel_conv_raw | destinationPath is not valid UTF-16"}, 367, ""},
        PathCase{"DocumentIsCheckedBeforePaths", false, u"/in\xD83D", u"/out", u"", "{}", TESSEL_E_INVALID_ARGUMENT,
                 {"tessel_conv_raw | AudioBitrate is invalid"}, 177, ""},
        PathCase{"LoneLowSurrogatePasses", false, u"/in", u"/lone\xDC00", u"", nullptr, TESSEL_OK, {}, 0,
                 "save(/lone\xED\xB0\x80,0)"},
        PathCase{"FirstInput", true, u"/a\xD800", u"/b", u"/c", nullptr, TESSEL_E_INVALID_ARGUMENT,
                 {kEnter, "tessel_uniteStreams | firstInputPath is not valid UTF-16"}, 32, ""},
        PathCase{"SecondInputHighBeforeAPair", true, u"/a", u"\xD800\xD83D\xDE00", u"/c", nullptr,
                 TESSEL_E_INVALID_ARGUMENT, {kEnter, "tessel_uniteStreams | secondInputPath is not valid UTF-16"}, 33, ""},
        PathCase{"Output", true, u"/a", u"/b", u"victim\xDBFF.bin", nullptr, TESSEL_E_INVALID_ARGUMENT,
                 {kEnter, "tessel_uniteStreams | outputPath is not valid UTF-16"}, 34, ""},
        PathCase{"PairAndLoneLowPass", true, u"/\xD83D\xDE00", u"/\xDC00", u"/c", nullptr, TESSEL_OK,
                 {kEnter, kLeave}, 0, "open(/\xED\xB0\x80)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
