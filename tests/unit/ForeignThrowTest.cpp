// Converter and logging-service operations that throw. What they throw stays
// where the call was made: every caller still answers with its code, no call
// that threw is made again, nothing is leaked or ended twice, and a worker's
// reports keep their shape (at most one code, then finished, last).
#include <string>
#include <vector>

#include "Fixture.h"
#include "RecordingSink.h"
#include "api/StreamUniting.h"
#include "api/TaskRegistry.h"
#include "support/ResultCodes.h"
#include "tessel-duvu/tessel-duvu.h"
#include "worker/ConvertingThread.h"

namespace {

using namespace tessel_duvu;
using Mode = fake::ThrowScript::Mode;
using ::testing::ElementsAre;

// What a case runs.
enum class Run {
    Worker,     // one job on a worker, then teardown; the outcome is its reports
    Start,      // a conversion start, then another one once the converter is well
    Unite,      // stream uniting
    SaveFrame,  // the pass-throughs, through their entry points
    AudioConv,
};

// How the converter answers apart from the throws.
enum class Answers { Done, Failing, OpenRefused, SaveRefused };

// One row of the table: which code path runs, how the converter answers, which operations throw,
// and what must come out. Worker rows are judged by `reports` and leave `result` at 0; the others
// are judged by `result` and leave `reports` empty.
struct ThrowCase {
    const char* name;
    Run run;
    Answers answers;
    std::vector<std::string> throwing;  // operations scripted to throw
    Mode mode;
    int result;                         // all but Worker
    std::vector<std::string> reports;   // Worker
    // Counted per operation, not summed: a row with "save" and "close" and the value 1 expects one
    // throw from each.
    int timesThrown;                    // how often each operation in `throwing` threw
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.name; }

class ForeignThrow : public FakesTest, public ::testing::WithParamInterface<ThrowCase> {
protected:
    void answer(Answers answers) {
        // The ordinary run: one intermediate value, then done. The cases below replace only what
        // they need.
        script().progress = {50, 100};
        switch (answers) {
        case Answers::Done: break;
        case Answers::Failing:
            // A negative progress is the converter's failure signal, and it makes the caller ask
            // for the error code, 5 here.
            script().progress = {-1};
            script().errorCode = 5;
            break;
        case Answers::OpenRefused: script().openResults = {3}; break;
        case Answers::SaveRefused: script().saveResult = 3; break;
        }
    }

    std::vector<std::string> runWorker() {
        // Declared outside the inner block because the worker holds its address and may report
        // until it is destroyed. The reports are read after that, so whatever teardown adds is
        // included.
        RecordingSink sink;
        {
            ConvertingThread worker(&sink, fake::converter().factory(), {{"/in", "/out"}},
                                    VideoParams{}, AudioParams{}, waiter);
            EXPECT_TRUE(worker.start());
        }
        return sink.reports();
    }

    // The failed start consumed no id: the next one gets the first.
    int runStart() {
        // A registry of its own has no factory yet, so createFactoryConv is really called, and its
        // ids start at 1.
        TaskRegistry registry;
        const std::string json = argumentsJson();
        TaskId id = 0;
        const int result = registry.startConversion(u"/in", u"/out", json.c_str(), &id);
        EXPECT_EQ(id, 0u);
        // Must succeed, so Start rows need Mode::Once; with Mode::Always this second start would
        // throw as well.
        EXPECT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), 0);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(registry.closeTask(id), 0);
        return result;
    }

    fake::FakeWaiter waiter;
};

TEST_P(ForeignThrow, IsContainedWhereTheCallIsMade) {
    const ThrowCase& c = GetParam();
    answer(c.answers);
    for (const std::string& operation : c.throwing) {
        fake::throws().set(operation, c.mode);
    }
    switch (c.run) {
    case Run::Worker: EXPECT_EQ(runWorker(), c.reports); break;
    case Run::Start: EXPECT_EQ(runStart(), c.result); break;
    case Run::Unite: EXPECT_EQ(uniteStreams(u"/first", u"/second", u"/out"), c.result); break;
    case Run::SaveFrame: EXPECT_EQ(tessel_saveFrameRaw(1, 2, 3.0), c.result); break;
    case Run::AudioConv: EXPECT_EQ(tessel_audioConvRaw(u"/a", u"/b", 44100, 2), c.result); break;
    }
    for (const std::string& operation : c.throwing) {
        // Guards both ways: 0 would mean the scripted throw was never reached and the row proved
        // nothing, while a count above the expected one would mean that a call which threw was
        // made again.
        EXPECT_EQ(fake::throws().thrown(operation), c.timesThrown) << operation;
    }
    // Holds for the rows where destroyTranscoder or close itself throws, too.
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
    // TearDown checks that every logger reference was given back exactly once.
}

// What a worker reports when a call throws before the converter has supplied a code: -9 takes the
// code's place, and finished still comes last.
const std::vector<std::string> kFailedWithoutCode = {"error(-9)", "finished"};

// With Mode::Always, a count of 1 shows that the call was not repeated. In WorkerClose the
// conversion was already done when close threw, so no error is reported, and the final 100 appears
// as finished rather than as progress. TeardownCloseAfterRefusedOpen keeps the converter's own
// code 3, as the later throw from close must not replace it. The logger rows count messages: a
// failing uniting issues its entry trace, its error and its leaving trace, so 3 throws, or 6 for
// release with two references per message.
INSTANTIATE_TEST_SUITE_P(
    Table, ForeignThrow,
    ::testing::Values(
        ThrowCase{"WorkerCreateTranscoder", Run::Worker, Answers::Done, {"createTranscoder"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerSetOption", Run::Worker, Answers::Done, {"setOption"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerSetVideoParams", Run::Worker, Answers::Done, {"setVideoParams"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerSetAudioParams", Run::Worker, Answers::Done, {"setAudioParams"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerOpen", Run::Worker, Answers::Done, {"open"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerSave", Run::Worker, Answers::Done, {"save"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerGetProgress", Run::Worker, Answers::Done, {"getProgress"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerGetErrorCode", Run::Worker, Answers::Failing, {"getErrorCode"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"WorkerClose", Run::Worker, Answers::Done, {"close"}, Mode::Always, 0, {"progress(1,50)", "finished"}, 1},
        ThrowCase{"TeardownCloseAfterRefusedOpen", Run::Worker, Answers::OpenRefused, {"close"}, Mode::Always, 0, {"error(3)", "finished"}, 1},
        ThrowCase{"TeardownCloseAfterThrowingSave", Run::Worker, Answers::Done, {"save", "close"}, Mode::Always, 0, kFailedWithoutCode, 1},
        ThrowCase{"StartCreateFactoryConv", Run::Start, Answers::Done, {"createFactoryConv"}, Mode::Once, kResultFailed, {}, 1},
        ThrowCase{"StartSetAcceleration", Run::Start, Answers::Done, {"setAcceleration"}, Mode::Once, kResultFailed, {}, 1},
        ThrowCase{"UniteCreateFactoryConv", Run::Unite, Answers::Done, {"createFactoryConv"}, Mode::Always, kUniteNoFactory, {}, 1},
        ThrowCase{"UniteCreateTranscoder", Run::Unite, Answers::Done, {"createTranscoder"}, Mode::Always, kUniteNoFactory, {}, 1},
        ThrowCase{"UniteOpen", Run::Unite, Answers::Done, {"open"}, Mode::Always, kUniteFailed, {}, 1},
        ThrowCase{"UniteSave", Run::Unite, Answers::Done, {"save"}, Mode::Always, kUniteFailed, {}, 1},
        ThrowCase{"UniteGetProgress", Run::Unite, Answers::Done, {"getProgress"}, Mode::Always, kUniteFailed, {}, 1},
        ThrowCase{"UniteGetErrorCode", Run::Unite, Answers::Failing, {"getErrorCode"}, Mode::Always, kUniteFailed, {}, 1},
        ThrowCase{"UniteDestroyTranscoder", Run::Unite, Answers::Done, {"destroyTranscoder"}, Mode::Always, kResultOk, {}, 1},
        ThrowCase{"UniteDestroyAfterRefusedSave", Run::Unite, Answers::SaveRefused, {"destroyTranscoder"}, Mode::Always, kUniteSaveRefused, {}, 1},
        ThrowCase{"UniteDestroyAfterThrowingOpen", Run::Unite, Answers::Done, {"open", "destroyTranscoder"}, Mode::Always, kUniteFailed, {}, 1},
        ThrowCase{"SaveFrameRaw", Run::SaveFrame, Answers::Done, {"saveFrameRaw"}, Mode::Always, kResultFailed, {}, 1},
        ThrowCase{"AudioConvRaw", Run::AudioConv, Answers::Done, {"audioConvRaw"}, Mode::Always, kResultFailed, {}, 1},
        // Uniting that fails issues three messages, one asking getErrorCode.
        ThrowCase{"LoggerCreateOnce", Run::Unite, Answers::Failing, {"createLogger"}, Mode::Once, kUniteFailed, {}, 1},
        ThrowCase{"LoggerCreate", Run::Unite, Answers::Failing, {"createLogger"}, Mode::Always, kUniteFailed, {}, 3},
        ThrowCase{"LoggerGetLevel", Run::Unite, Answers::Failing, {"getLevel"}, Mode::Always, kUniteFailed, {}, 3},
        ThrowCase{"LoggerAddRef", Run::Unite, Answers::Failing, {"addRef"}, Mode::Always, kUniteFailed, {}, 3},
        ThrowCase{"LoggerWrite", Run::Unite, Answers::Failing, {"write"}, Mode::Always, kUniteFailed, {}, 3},
        ThrowCase{"LoggerReleaseOnce", Run::Unite, Answers::Failing, {"release"}, Mode::Once, kUniteFailed, {}, 1},
        // The site's reference and the builder's, of each message.
        ThrowCase{"LoggerRelease", Run::Unite, Answers::Failing, {"release"}, Mode::Always, kUniteFailed, {}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

class ForeignThrowMessages : public FakesTest {
protected:
    fake::FakeWaiter waiter;
};

TEST_F(ForeignThrowMessages, UnitingNamesTheCallThatThrew) {
    // Once, so the throw is used up by the first uniting and the second gets past open to the
    // progress check.
    fake::throws().set("open", Mode::Once);
    EXPECT_EQ(uniteStreams(u"/first", u"/second", u"/out"), kUniteFailed);
    fake::throws().set("getErrorCode", Mode::Once);
    // Sends the second uniting down its failure branch, the one that asks for the error code.
    script().progress = {-1};
    EXPECT_EQ(uniteStreams(u"/first", u"/second", u"/out"), kUniteFailed);
    // The two failures leave different logs. A throw from open ends the uniting with its own
    // message and no leaving trace. A throw from getErrorCode only costs the message its code,
    // shown as "unknown", and the leaving trace follows with -9.
    EXPECT_THAT(logTexts(), ElementsAre("--> tessel_uniteStreams",
                                        "tessel_uniteStreams | pMediaTranscoder->open threw",
                                        "--> tessel_uniteStreams",
                                        "tessel_uniteStreams error!!! dProgress=-1 | errcode=unknown",
                                        "<-- tessel_uniteStreams | return -9"));
    // Entry 1 is the message about open; entry 0 is the trace before it.
    EXPECT_EQ(fake::logger().entries()[1].line, 47);
}

TEST_F(ForeignThrowMessages, AStartFailsWithItsMessage) {
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId id = 0;
    fake::throws().set("createFactoryConv", Mode::Once);
    // This start never gets a factory, so the throw scripted next is met by the second start,
    // which has to request the factory again before it reaches setAcceleration.
    EXPECT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), kResultFailed);
    fake::throws().set("setAcceleration", Mode::Once);
    EXPECT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), kResultFailed);
    // The messages carry the export's name although the registry is called directly here.
    EXPECT_THAT(logTexts(), ElementsAre("tessel_conv_raw | createFactoryConv problem",
                                        "tessel_conv_raw | setAcceleration failed"));
    // Belongs to the second message, the one about setAcceleration.
    EXPECT_EQ(fake::logger().entries()[1].line, 376);
}

}  // namespace
