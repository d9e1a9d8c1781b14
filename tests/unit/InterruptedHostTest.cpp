// A host thread that is itself a boost::thread with an interruption pending
// still closes its task fully: the close waits for the worker, and the
// request stays pending for the host's own next interruption point.
#include <boost/thread/thread.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "Fixture.h"
#include "ThreadWaits.h"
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

// The worker, its job done and its end noted, is held on its thread's way
// out, before boost marks the thread done: the close's join of it must
// wait. Had the join an interruption point there, the pending request would
// cut it short: the close would return, the request used up, while the
// worker's thread still runs. The host thread sleeping once inside the
// close means it waits in that join (nothing else there can block).
TEST_F(InterruptedHost, CloseWaitsInTheJoinForAWorkerStillOnItsWayOut) {
#ifndef __linux__
    GTEST_SKIP() << "needs /proc to see the closing thread sleep";
#else
    using namespace std::chrono_literals;
    constexpr auto kPatience = 10s;
    struct WayOut {
        std::promise<void> reached;
        std::promise<void> release;
    };
    auto wayOut = std::make_shared<WayOut>();
    std::future<void> reached = wayOut->reached.get_future();
    std::shared_future<void> released = wayOut->release.get_future().share();
    script().reenter = [wayOut, released](const std::string& call, const std::string&) {
        if (call == "getProgress") {  // on the worker's thread, once: the job is done at 100
            boost::this_thread::at_thread_exit([wayOut, released] {
                wayOut->reached.set_value();
                released.wait();
            });
        }
    };
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    ASSERT_EQ(reached.wait_for(kPatience), std::future_status::ready);

    std::promise<void> interrupted;
    std::future<void> requested = interrupted.get_future();
    std::atomic<long> hostTid{0};
    std::atomic<bool> closing{false};
    std::atomic<bool> closeReturned{false};
    int closed = -1;
    bool stillPending = false;
    boost::thread host([&] {
        requested.wait();  // not an interruption point
        hostTid = static_cast<long>(syscall(SYS_gettid));
        closing = true;
        closed = tessel_conv_close_raw(id);
        closeReturned = true;
        stillPending = boost::this_thread::interruption_requested();
    });
    host.interrupt();
    interrupted.set_value();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!closing && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    while (!closeReturned && !threadwaits::sleeps(hostTid) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const bool returnedBeforeTheWorkerEnded = closeReturned;
    wayOut->release.set_value();
    host.join();

    EXPECT_FALSE(returnedBeforeTheWorkerEnded) << "the close left its worker's thread running";
    EXPECT_EQ(closed, TESSEL_OK);
    EXPECT_TRUE(stillPending);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
#endif
}

}  // namespace
