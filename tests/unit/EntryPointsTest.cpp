#include <climits>
#include <thread>

#include "Fixture.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using ::testing::ElementsAre;

class EntryPoints : public FakesTest {
protected:
    fake::FakeWaiter waiter;
};

TEST_F(EntryPoints, PassThroughsReturnTheConverterResultUnchanged) {
    for (int result : {0, 1, -1, INT_MAX, INT_MIN, 100006}) {
        script().saveFrameResult = result;
        script().audioConvResult = result;
        EXPECT_EQ(tessel_saveFrameRaw(3, -4, 1.5), result);
        EXPECT_EQ(tessel_audioConvRaw(u"/ab", u"/cde", 44100, 2), result);
    }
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
    int code = -1;
    do {
        ASSERT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_OK);
        std::this_thread::yield();
    } while (progress != 100.0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_E_FAILED);
    EXPECT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_E_FAILED);
    EXPECT_EQ(code, TESSEL_E_FAILED);
}

TEST_F(EntryPoints, NullPointersGetTheirAnswers) {
    const std::string json = argumentsJson();
    EXPECT_EQ(tessel_conv_raw(nullptr, u"/out", json.c_str(), nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_getProgress_raw(1, nullptr, nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_uniteStreams(nullptr, nullptr, nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_TRUE(calls().empty());
}

TEST_F(EntryPoints, SameResultsWithLoggingUnavailable) {
    fake::logger().createResult = -1;
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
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

const std::string kEnter = "--> tessel_uniteStreams";
const std::string kLeave = "<-- tessel_uniteStreams";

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
