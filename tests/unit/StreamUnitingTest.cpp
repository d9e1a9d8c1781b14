/*
 * Runs uniteStreams against a scripted fake converter and checks what it leaves behind: the
 * result, the converter calls in order, the waits and the log. Each test sets its script before
 * the call, because the call runs to its end before the records are read. A table covers the runs
 * that reach polling. Single tests cover message levels, runs that stop before polling, and the
 * encoding of paths.
 */
#include <limits>

#include "Fixture.h"
#include "support/ResultCodes.h"
#include "api/StreamUniting.h"

namespace {

using namespace tessel_duvu;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::milliseconds;

class Uniting : public FakesTest {
protected:
    int unite() { return uniteStreams(u"/first", u"/second", u"/out"); }
    // Not passed to uniteStreams: it records the waits simply by being alive during the call.
    fake::FakeWaiter waiter;
};

const std::vector<std::string> kUpToSave = {"createFactoryConv", "createTranscoder(1,,0,0,0)",
                                            "open(/first)", "open(/second)", "save(/out,0)"};

// Works on a copy, so the shared prefix stays the same for the next test.
std::vector<std::string> upToSaveThen(std::vector<std::string> rest) {
    std::vector<std::string> all = kUpToSave;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Polled runs: what the converter answers, the result, the waits and the log.
struct PollCase {
    const char* name;
    std::deque<double> progress;
    int result;
    std::vector<std::string> pollCalls;
    // Counts only the 500 ms waits between polls, so it is one less than the number of polls:
    // "Completes" polls four times and waits three.
    std::size_t pollWaits;
    std::vector<std::string> log;
};

// Lets GoogleTest print a case by its name; it has to stay in PollCase's namespace to be found.
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

class UnitingPolls : public Uniting, public ::testing::WithParamInterface<PollCase> {};

TEST_P(UnitingPolls, EndsWithItsResult) {
    const PollCase& c = GetParam();
    script().progress = c.progress;
    // Set for every case, though only "Fails" may ask for it: a getErrorCode call in another case
    // would break the comparison of calls.
    script().errorCode = 5;
    EXPECT_EQ(unite(), c.result);
    std::vector<std::string> tail = c.pollCalls;
    tail.push_back("destroyTranscoder");
    EXPECT_EQ(calls(), upToSaveThen(tail));
    // One more wait of 100 ms ends every polled run, failed or not: "Fails" gives 500, 100 and
    // "AboveHundred" just 100.
    std::vector<milliseconds> waits(c.pollWaits, milliseconds(500));
    waits.push_back(milliseconds(100));
    EXPECT_EQ(waiter.waits(), waits);
    EXPECT_EQ(logTexts(), c.log);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// NaN compares false with every number, so a loop waiting for progress >= 100 would not stop at
// it; here it must end the run as a success after one poll.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitingPolls,
    ::testing::Values(
        PollCase{"Completes", {0, 0, 50, 100}, 0,
                 {"getProgress=0", "getProgress=0", "getProgress=50", "getProgress=100"}, 3,
                 {"--> tessel_uniteStreams", "<-- tessel_uniteStreams"}},
        PollCase{"AboveHundred", {150}, 0, {"getProgress=150"}, 0,
                 {"--> tessel_uniteStreams", "<-- tessel_uniteStreams"}},
        PollCase{"NotANumber", {std::numeric_limits<double>::quiet_NaN()}, 0, {"getProgress=nan"}, 0,
                 {"--> tessel_uniteStreams", "<-- tessel_uniteStreams"}},
        PollCase{"Fails", {10, -2}, kUniteFailed, {"getProgress=10", "getProgress=-2", "getErrorCode"}, 1,
                 {"--> tessel_uniteStreams", "tessel_uniteStreams error!!! dProgress=-2 | errcode=5",
                  "<-- tessel_uniteStreams | return -9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uniting, LinesAndLevelsOfItsMessages) {
    script().progress = {-1};
    EXPECT_EQ(unite(), kUniteFailed);
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].line, 23);
    EXPECT_EQ(entries[0].level, 6);
    EXPECT_EQ(entries[1].line, 53);
    EXPECT_EQ(entries[1].level, 3);
    EXPECT_EQ(entries[2].line, 72);
    EXPECT_EQ(entries[2].level, 6);
}

TEST_F(Uniting, ErrorCodeIsNotAskedWhenItsMessageIsNotWanted) {
    // The error message has level 3, so a limit of 2 drops it, and the entry and exit lines at
    // level 6 as well. The result must not depend on that.
    fake::logger().level = 2;
    script().progress = {-1};
    EXPECT_EQ(unite(), kUniteFailed);
    EXPECT_EQ(calls(), upToSaveThen({"getProgress=-1", "destroyTranscoder"}));
    EXPECT_THAT(logTexts(), IsEmpty());
}

TEST_F(Uniting, RefusedSaveDestroysAtOnceWithoutPolling) {
    script().saveResult = 3;
    EXPECT_EQ(unite(), kUniteSaveRefused);
    EXPECT_EQ(calls(), upToSaveThen({"destroyTranscoder"}));
    // Even the closing 100 ms wait is left out on this path.
    EXPECT_THAT(waiter.waits(), IsEmpty());
    EXPECT_THAT(logTexts(), ElementsAre("--> tessel_uniteStreams",
                                        "tessel_uniteStreams | pMediaTranscoder->save error = 3"));
    EXPECT_EQ(fake::logger().entries()[1].line, 39);
}

TEST_F(Uniting, NoFactoryCallsNothingElse) {
    script().factoryResults = {false};
    EXPECT_EQ(unite(), kUniteNoFactory);
    EXPECT_THAT(calls(), ElementsAre("createFactoryConv"));
    EXPECT_THAT(logTexts(), ElementsAre("--> tessel_uniteStreams", "tessel_uniteStreams | createFactoryConv error"));
    EXPECT_EQ(fake::logger().entries()[1].line, 28);
}

// createFactoryConv answers success but stores nothing: there is no factory.
TEST_F(Uniting, AFactoryReportedButNotStoredCountsAsNone) {
    script().storeFactory = false;
    EXPECT_EQ(unite(), kUniteNoFactory);
    EXPECT_THAT(calls(), ElementsAre("createFactoryConv"));
    EXPECT_THAT(logTexts(), ElementsAre("--> tessel_uniteStreams", "tessel_uniteStreams | createFactoryConv error"));
}

TEST_F(Uniting, NoTranscoderIsAnsweredLikeNoFactory) {
    script().storeTranscoder = false;
    EXPECT_EQ(unite(), kUniteNoFactory);
    // With no transcoder made, there must be no destroyTranscoder call either. Only the message
    // tells this case from a missing factory.
    EXPECT_THAT(calls(), ElementsAre("createFactoryConv", "createTranscoder(1,,0,0,0)"));
    EXPECT_THAT(logTexts(), ElementsAre("--> tessel_uniteStreams", "tessel_uniteStreams | createTranscoder error"));
}

TEST_F(Uniting, NullPathsAreRefused) {
    EXPECT_EQ(uniteStreams(nullptr, u"/b", u"/c"), kResultInvalidArgument);
    EXPECT_EQ(uniteStreams(u"/a", nullptr, u"/c"), kResultInvalidArgument);
    EXPECT_EQ(uniteStreams(u"/a", u"/b", nullptr), kResultInvalidArgument);
    // The null check comes before the factory is requested.
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(Uniting, EveryCallUsesAFactoryOfItsOwnAndPathsAreUtf8) {
    // The last path holds a lone low surrogate, which is encoded as it stands into three bytes
    // (DC00 gives ED B0 80) instead of being replaced or refused.
    EXPECT_EQ(uniteStreams(u"/\u00e9", u"/\U0001F600", u"/\xDC00"), 0);
    EXPECT_EQ(unite(), 0);
    EXPECT_EQ(fake::converter().factoryRequests(), 2);
    const auto recorded = calls();
    // Indexes 2 to 4 fall in the first run, after its createFactoryConv and createTranscoder.
    EXPECT_EQ(recorded[2], "open(/\xC3\xA9)");
    EXPECT_EQ(recorded[3], "open(/\xF0\x9F\x98\x80)");
    EXPECT_EQ(recorded[4], "save(/\xED\xB0\x80,0)");
}

}  // namespace
