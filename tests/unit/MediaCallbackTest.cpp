/*
 * Checks what a sink reads back after progress, error and finish reports, first by calling it
 * directly, then with a real worker thread reporting into it. The worker tests park the worker in
 * a holding waiter between polls, so that stopping it, by release or by destroying the sink, has
 * to end a wait in progress. The fakes' call list and live transcoder count then show whether it
 * cleaned up.
 */
#include "Fixture.h"
#include "worker/MediaCallback.h"

namespace {

using namespace tessel_duvu;

TEST(MediaCallback, ReadingFollowsReportsAndFinishedReadsAsHundred) {
    MediaCallback sink;
    EXPECT_EQ(sink.read().progress, 0.0);
    EXPECT_EQ(sink.read().errorCode, 0);

    sink.onProgress(2, 37.5);
    EXPECT_EQ(sink.read().progress, 37.5);

    sink.onError(5);
    // The latest code wins even when it is zero: 5 followed by 0 reads as 0.
    sink.onError(0);
    EXPECT_EQ(sink.read().errorCode, 0);

    sink.onError(7);
    sink.onFinished();
    EXPECT_EQ(sink.read().progress, 100.0);
    EXPECT_EQ(sink.read().errorCode, 7);
}

class MediaCallbackWorker : public FakesTest {};

TEST_F(MediaCallbackWorker, ReleaseCancelsAPollingWorkerOnceAndItsLastReportArrives) {
    fake::FakeWaiter waiter(fake::FakeWaiter::Mode::Hold);
    script().progress = {10.0};
    MediaCallback sink;
    sink.releaseWorker();  // no worker: nothing happens

    sink.setWorker(std::make_unique<ConvertingThread>(&sink, fake::converter().factory(),
                                                      ConversionJobList{{"in", "out"}},
                                                      VideoParams{}, AudioParams{}, waiter));
    ASSERT_TRUE(sink.worker()->start());
    // Without this the release could come before the worker had begun polling.
    waiter.awaitWaits(1);
    sink.releaseWorker();
    sink.releaseWorker();

    EXPECT_EQ(sink.worker(), nullptr);
    // The script reports only 10, so 100 can come only from the finish.
    EXPECT_EQ(sink.read().progress, 100.0);  // onFinished reached the sink
    EXPECT_EQ(sink.read().errorCode, 0);
    const auto recorded = calls();
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "close"), 1);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

TEST_F(MediaCallbackWorker, DestroyingTheSinkStopsItsWorker) {
    fake::FakeWaiter waiter(fake::FakeWaiter::Mode::Hold);
    script().progress = {0.0};
    {
        MediaCallback sink;
        sink.setWorker(std::make_unique<ConvertingThread>(&sink, fake::converter().factory(),
                                                          ConversionJobList{{"in", "out"}},
                                                          VideoParams{}, AudioParams{}, waiter));
        ASSERT_TRUE(sink.worker()->start());
        waiter.awaitWaits(1);
    }
    EXPECT_EQ(calls().back(), "close");
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

}  // namespace
