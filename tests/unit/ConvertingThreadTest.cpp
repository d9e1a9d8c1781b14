#include <cmath>
#include <cstring>
#include <sstream>
#include <limits>
#include <mutex>

#include "Fixture.h"
#include "support/ResultCodes.h"
#include "worker/ConvertingThread.h"
#include "worker/IConvCallback.h"
#include "RecordingSink.h"
#include "ThreadLimit.h"

namespace {

using namespace tessel_duvu;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::milliseconds;

// Holds what the workers of a test share. A worker is given the sink and the waiter from outside,
// so both are members here and outlive the workers that run() creates.
class Worker : public FakesTest {
protected:
    // Runs `jobs` to the end (the worker is joined when it goes out of scope).
    void run(ConversionJobList jobs, int32_t priority = 1, bool setPriority = false,
             bool cancelFirst = false) {
        ConvertingThread worker(&sink, fake::converter().factory(), std::move(jobs), video(),
                                audio(), waiter);
        // Without the flag the priority argument is ignored and the worker keeps its own default,
        // which shows up as 1 in kSetup.
        if (setPriority) {
            worker.setPriority(priority);
        }
        // Cancelling before the start makes the outcome certain: the thread finds the request
        // already there, whatever the timing.
        if (cancelFirst) {
            worker.requestCancel();
        }
        // A failed ASSERT leaves only run(), not the calling test, which then goes on to its own
        // checks.
        ASSERT_TRUE(worker.start());
    }

    static ConversionJobList oneJob() { return {{"/in.mp4", "/out.mkv"}}; }
    // Blocks whose codes show up in createTranscoder's record as 4,5,6.
    static VideoParams video() {
        VideoParams block;
        block.container = 4;
        block.videoCodec = 5;
        return block;
    }
    static AudioParams audio() {
        AudioParams block;
        block.audioFormat = 6;
        return block;
    }

    fake::FakeWaiter waiter;
    RecordingSink sink;
};

// The calls of one job up to a successful save, in the required order. The paths come from
// oneJob() and the codes 4, 5 and 6 from video() and audio(), so these must change together.
const std::vector<std::string> kSetup = {"createTranscoder(0,/in.mp4,4,5,6)", "setOption(ConvPriority,1)",
                                         "setVideoParams", "setAudioParams", "open(/in.mp4)",
                                         "save(/out.mkv,0)"};

std::vector<std::string> setupThen(std::vector<std::string> rest) {
    std::vector<std::string> all = kSetup;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// With no jobs the sink still hears that the list is over, and no transcoder is created.
TEST_F(Worker, EmptyJobListOnlyFinishes) {
    run({});
    EXPECT_THAT(sink.reports(), ElementsAre("finished"));
    EXPECT_THAT(calls(), IsEmpty());
}

// Five polls give four waits, as none follows the 100. The two zeros are polled again but not
// reported, and 100 ends the job without a progress report. The 1 in the reports is the job's
// place in the list, counted from one.
TEST_F(Worker, ReportsProgressBetweenZeroAndHundredAndWaitsBetweenPolls) {
    script().progress = {0, 0, 12.5, 50, 100};
    run(oneJob());
    EXPECT_THAT(sink.reports(), ElementsAre("progress(1,12.5)", "progress(1,50)", "finished"));
    EXPECT_EQ(waiter.waits(), std::vector<milliseconds>(4, milliseconds(200)));
    EXPECT_EQ(calls(), setupThen({"getProgress=0", "getProgress=0", "getProgress=12.5",
                                  "getProgress=50", "getProgress=100", "close"}));
}

// Values above 100 count as done. NaN compares false with any number, so it needs its own case: it
// must end the job and not keep it polling.
TEST_F(Worker, DoneAtFirstPollOrNotANumberEndsTheJobWithoutReports) {
    for (double done : {100.0, 250.0, std::numeric_limits<double>::quiet_NaN()}) {
        fake::converter().reset();
        script().progress = {done};
        RecordingSink local;
        {
            ConvertingThread worker(&local, fake::converter().factory(), oneJob(), {}, {}, waiter);
            ASSERT_TRUE(worker.start());
        }
        EXPECT_THAT(local.reports(), ElementsAre("finished")) << done;
        EXPECT_EQ(calls().back(), "close");
    }
    // The waiter is shared by all three rounds, so this covers each of them.
    EXPECT_THAT(waiter.waits(), IsEmpty());
}

// A setup call that fails ends the whole list: its code, then finished; the
// transcoder it holds is closed by teardown, once.
struct SetupFailure {
    const char* name;
    // Any value but 0 also makes the test script the fake to hand out no transcoder.
    int createResult;
    // Results for open(). The Save row leaves this empty and still gets past open().
    std::deque<int> openResults;
    int saveResult;
    std::vector<std::string> expectedCalls;
    std::string expectedError;
};

void PrintTo(const SetupFailure& c, std::ostream* out) { *out << c.name; }

class WorkerSetupFailure : public Worker, public ::testing::WithParamInterface<SetupFailure> {};

// The second job is there to be skipped: the exact call list would show any call made for /second.
// It also shows a single close where a transcoder existed and none where creation failed.
TEST_P(WorkerSetupFailure, EndsTheListWithItsCode) {
    const SetupFailure& c = GetParam();
    script().createTranscoderResult = c.createResult;
    script().storeTranscoder = c.createResult == 0;
    script().openResults = c.openResults;
    script().saveResult = c.saveResult;
    run({{"/in.mp4", "/out.mkv"}, {"/second", "/never"}});
    EXPECT_THAT(sink.reports(), ElementsAre(c.expectedError, "finished"));
    EXPECT_EQ(calls(), c.expectedCalls);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// The codes arrive unchanged whatever their sign: 7 gives error(7) and -4 gives error(-4).
INSTANTIATE_TEST_SUITE_P(
    Table, WorkerSetupFailure,
    ::testing::Values(
        SetupFailure{"CreateTranscoder", 7, {}, 0, {"createTranscoder(0,/in.mp4,4,5,6)"}, "error(7)"},
        SetupFailure{"Open", 0, {3}, 0,
                     {"createTranscoder(0,/in.mp4,4,5,6)", "setOption(ConvPriority,1)", "setVideoParams",
                      "setAudioParams", "open(/in.mp4)", "close"},
                     "error(3)"},
        SetupFailure{"Save", 0, {}, -4, setupThen({"close"}), "error(-4)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A createTranscoder that fails and still delivers a transcoder: the task
// ends with its code, and the transcoder is kept and closed at teardown.
TEST_F(Worker, ATranscoderDeliveredWithAFailingCodeIsKeptAndClosed) {
    script().createTranscoderResult = 8;
    run(oneJob());
    EXPECT_THAT(sink.reports(), ElementsAre("error(8)", "finished"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"createTranscoder(0,/in.mp4,4,5,6)", "close"}));
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

#ifndef _WIN32
// A converter that ends the worker's thread inside getProgress: the task's
// error is reported before it reads finished, so no reader ever sees it
// finished (100 %) with code 0. (Only POSIX threads end that way.)
TEST_F(Worker, AThreadEndedInsideGetProgressReportsItsErrorBeforeFinished) {
    for (const auto ending : {fake::ThrowScript::Ending::Exit, fake::ThrowScript::Ending::Cancel}) {
        RecordingSink local;
        fake::throws().endThreadAt("getProgress", ending);
        {
            ConvertingThread worker(&local, fake::converter().factory(), oneJob(), {}, {}, waiter);
            ASSERT_TRUE(worker.start());
        }
        EXPECT_THAT(local.reports(), ElementsAre("error(-9)", "finished"));
        fake::throws().reset();
    }
}
#endif

// Creation returns success but leaves no transcoder. The worker must notice this itself, report
// kTaskNoTranscoder, and make no further call, not even close.
TEST_F(Worker, TranscoderReportedButNotStoredFailsWithoutCallingThroughIt) {
    script().storeTranscoder = false;
    run(oneJob());
    EXPECT_THAT(sink.reports(), ElementsAre("error(" + std::to_string(kTaskNoTranscoder) + ")", "finished"));
    EXPECT_THAT(calls(), ElementsAre("createTranscoder(0,/in.mp4,4,5,6)"));
}

// Unlike a setup failure, a failure while polling lets the list go on. The first job reports 30,
// reads -1, fetches code 12 and closes; the second then reports 40 and ends at 100.
TEST_F(Worker, NegativeProgressEndsOnlyItsJob) {
    script().progress = {30, -1, 40, 100};
    script().errorCode = 12;
    run({{"/in.mp4", "/out.mkv"}, {"/b", "/c"}});
    EXPECT_THAT(sink.reports(),
                ElementsAre("progress(1,30)", "error(12)", "progress(2,40)", "finished"));
    const auto recorded = calls();
    const auto firstClose = std::find(recorded.begin(), recorded.end(), "close");
    const auto secondCreate = std::find(recorded.begin(), recorded.end(), "createTranscoder(0,/b,4,5,6)");
    // The first transcoder is closed before the second is created, so the two jobs never overlap.
    EXPECT_LT(firstClose, secondCreate);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "getErrorCode"), 1);
    // One wait after 30 and one after 40; none after the failure.
    EXPECT_EQ(waiter.waits().size(), 2u);
}

// A code of 0 would look like success to whoever reads the report, so the worker replaces it with
// kTaskFailedWithoutCode.
TEST_F(Worker, FailureWithoutACodeStillReadsAsAFailure) {
    script().progress = {-2};
    script().errorCode = 0;
    run(oneJob());
    EXPECT_THAT(sink.reports(), ElementsAre("error(" + std::to_string(kTaskFailedWithoutCode) + ")", "finished"));
}

TEST_F(Worker, PriorityIsSentAsDecimalText) {
    run(oneJob(), -3, true);
    EXPECT_EQ(calls()[1], "setOption(ConvPriority,-3)");
    // Empties the call record, so that index 1 below is the second run's setOption and not the
    // first run's.
    fake::converter().reset();
    run(oneJob());
    EXPECT_EQ(calls()[1], "setOption(ConvPriority,1)");
}

// A cancel does not cut the setup short: the job still goes through save() and is closed before
// its first poll. The second job is never created, and the sink gets no error, only finished.
TEST_F(Worker, CancelBeforePollingRunsTheSetupThenClosesWithoutPolling) {
    run({{"/in.mp4", "/out.mkv"}, {"/b", "/c"}}, 1, false, true);
    EXPECT_EQ(calls(), setupThen({"close"}));
    EXPECT_THAT(sink.reports(), ElementsAre("finished"));
}

TEST_F(Worker, CancelWhileWaitingEndsAtOnceAndStartsNoFurtherJob) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = {20};
    {
        ConvertingThread worker(&sink, fake::converter().factory(),
                                {{"/in.mp4", "/out.mkv"}, {"/b", "/c"}}, video(), audio(), holding);
        ASSERT_TRUE(worker.start());
        // Returns once the worker is in its first wait, so the cancel arrives in the middle of a
        // wait and not before or after it.
        holding.awaitWaits(1);
        worker.requestCancel();
    }
    EXPECT_EQ(calls(), setupThen({"getProgress=20", "close"}));
    EXPECT_THAT(sink.reports(), ElementsAre("progress(1,20)", "finished"));
}

// start() answers false and the sink hears nothing, not even finished, so the caller has to act on
// the return value.
TEST_F(Worker, StartThatCannotMakeAThreadReportsFailureAndRunsNothing) {
    if (!threadLimitWorksHere()) {
        GTEST_SKIP() << threadLimitMissing();
    }
    {
        ConvertingThread worker(&sink, fake::converter().factory(), oneJob(), video(), audio(), waiter);
        // Declared after the worker and so destroyed before it, which lifts the limit again first.
        // It only needs to cover the call to start().
        NoNewThreads limit;
        EXPECT_FALSE(worker.start());
    }
    EXPECT_THAT(sink.reports(), IsEmpty());
    EXPECT_THAT(calls(), IsEmpty());
}

// The local video and audio hide the fixture's functions of the same names. The 9 goes into a
// field that no member of the document fills, so a worker copying only the known fields would fail
// the comparison of the whole blocks.
TEST_F(Worker, ParameterBlocksReachTheTranscoderUnchanged) {
    VideoParams video;
    video.videoFrameRate = 25;
    video.unset48[100] = 9;
    AudioParams audio;
    audio.audioBitrate = 3000000000LL;
    {
        ConvertingThread worker(&sink, fake::converter().factory(), oneJob(), video, audio, waiter);
        ASSERT_TRUE(worker.start());
    }
    const VideoParams seenVideo = fake::converter().lastVideo();
    const AudioParams seenAudio = fake::converter().lastAudio();
    EXPECT_EQ(std::memcmp(&seenVideo, &video, sizeof video), 0);
    EXPECT_EQ(std::memcmp(&seenAudio, &audio, sizeof audio), 0);
}

}  // namespace
