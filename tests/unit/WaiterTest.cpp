// The real waiter: the worker's poll period ends early once its cancel flag
// is set. A wait that ignored the flag would last minutes; each check is
// bounded by a future's timeout, so such a fault fails the test instead of
// hanging it (the stray waiting thread keeps its flag alive by itself).
// Last, the flag itself: a set that comes just before a wait's sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "ThreadWaits.h"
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

// A set that comes while a wait has checked the flag but not yet gone to
// sleep. Were the flag stored without the wait's mutex, the set's notify
// would fall in that window, before the sleep, and the sleep would last its
// whole period. The wait's step in that window lets the test's set go and
// waits until it has either returned or queued for the mutex the wait holds.
struct SetterRace {
    std::atomic<bool> stepped{false};
    std::promise<void> checked;
    std::atomic<bool> setReturned{false};
};

struct LetTheSetGo {
    std::shared_ptr<SetterRace> race;
    void operator()(std::mutex& held) const {
        if (race->stepped.exchange(true)) {
            return;  // only the first sleep
        }
        race->checked.set_value();
#ifdef __GLIBC__
        while (!race->setReturned.load() && !threadwaits::someoneWaitsFor(held)) {
            std::this_thread::yield();
        }
#else
        static_cast<void>(held);
#endif
    }
};

TEST(CancelFlag, ASetBetweenAWaitsCheckAndItsSleepWakesIt) {
#ifndef __GLIBC__
    GTEST_SKIP() << "needs glibc to see a thread waiting for a mutex";
#else
    auto race = std::make_shared<SetterRace>();
    std::future<void> checked = race->checked.get_future();
    auto flag = std::make_shared<BasicCancelFlag<LetTheSetGo>>(LetTheSetGo{race});
    std::future<bool> woken =
        testdetached::runDetached([flag] { return flag->waitFor(kLongWait); });
    ASSERT_EQ(checked.wait_for(kPrompt), std::future_status::ready);
    flag->set();
    race->setReturned = true;
    ASSERT_EQ(woken.wait_for(kPrompt), std::future_status::ready) << "the set's wake-up was lost";
    EXPECT_TRUE(woken.get());
#endif
}

}  // namespace
