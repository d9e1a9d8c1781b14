// A host thread that is itself a boost::thread with an interruption pending
// still closes its task fully: the close waits for the worker, and the
// request stays pending for the host's own next interruption point.
#include <boost/thread/thread.hpp>
#include <future>

#include "Fixture.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

class InterruptedHost : public FakesTest {};

TEST_F(InterruptedHost, CloseJoinsThePollingWorkerAndLeavesTheRequestPending) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = {10};
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    holding.awaitWaits(1);

    std::promise<void> interrupted;
    std::future<void> requested = interrupted.get_future();
    int closed = -1;
    bool stillPending = false;
    std::vector<std::string> callsAtClose;
    boost::thread host([&] {
        requested.wait();  // not an interruption point
        closed = tessel_conv_close_raw(id);
        callsAtClose = calls();
        stillPending = boost::this_thread::interruption_requested();
    });
    host.interrupt();
    interrupted.set_value();
    host.join();

    EXPECT_EQ(closed, TESSEL_OK);
    ASSERT_FALSE(callsAtClose.empty());
    EXPECT_EQ(callsAtClose.back(), "close");  // the worker had ended before close returned
    EXPECT_TRUE(stillPending);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

}  // namespace
