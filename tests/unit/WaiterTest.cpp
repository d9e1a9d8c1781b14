// The real waiter: the worker's poll period ends early once its cancel flag
// is set. A wait that ignored the flag would last minutes; each check is
// bounded by a future's timeout, so such a fault fails the test instead of
// hanging it (the stray waiting thread keeps its flag alive by itself).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/Detached.h"
#include "worker/CancelFlag.h"
#include "worker/Waiter.h"

namespace {

using namespace tessel_duvu;
using namespace std::chrono_literals;

constexpr auto kLongWait = std::chrono::minutes(10);
constexpr auto kPrompt = std::chrono::seconds(30);  // generous, for slow sanitized runs

// Starts a long wait on the real waiter on a thread of its own.
std::future<void> waitLong(const std::shared_ptr<CancelFlag>& flag) {
    return testdetached::runDetached([flag] { currentWaiter().wait(kLongWait, flag.get()); });
}

TEST(RealWaiter, ALongWaitEndsWhenAnotherThreadSetsTheFlag) {
    auto flag = std::make_shared<CancelFlag>();
    std::future<void> done = waitLong(flag);
    // Most likely the wait has begun by now; it must end either way.
    std::this_thread::sleep_for(20ms);
    flag->set();
    EXPECT_EQ(done.wait_for(kPrompt), std::future_status::ready);
}

TEST(RealWaiter, ALongWaitOnAFlagAlreadySetEndsAtOnce) {
    auto flag = std::make_shared<CancelFlag>();
    flag->set();
    EXPECT_EQ(waitLong(flag).wait_for(kPrompt), std::future_status::ready);
}

TEST(RealWaiter, AWaitWithoutAFlagLastsItsPeriod) {
    const auto before = std::chrono::steady_clock::now();
    currentWaiter().wait(5ms, nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 5ms);
}

}  // namespace
