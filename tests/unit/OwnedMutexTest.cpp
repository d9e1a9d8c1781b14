// The mutex that knows its holder: one thread at a time holds it, and that
// thread (and only that one) is told it does, inside the lock and never
// outside; a wait gives it back for its whole length and holds it again on
// return. Whether the mark is exact at every instruction a signal handler
// can interrupt is checked by the forks from a timer's signal (ForkTest.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/Detached.h"
#include "support/OwnedMutex.h"

namespace {

using tessel_duvu::OwnedCondition;
using tessel_duvu::OwnedMutex;
using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

// Many threads taking the mutex in turn, as fast as they can: each is told
// it holds the mutex exactly while it does, no two are inside at once, and
// no increment made inside is lost. A give-back that also erased the next
// holder's mark (or let a second thread in) shows here.
TEST(OwnedMutex, OneHolderAtATimeAndOnlyItIsToldItHoldsIt) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    OwnedMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> wrongMarks{0};
    std::atomic<int> crowded{0};
    long counted = 0;  // guarded by `mutex`
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                if (mutex.heldHere()) {
                    ++wrongMarks;
                }
                mutex.lock();
                if (inside.fetch_add(1) != 0) {
                    ++crowded;
                }
                if (!mutex.heldHere()) {
                    ++wrongMarks;
                }
                ++counted;
                inside.fetch_sub(1);
                mutex.unlock();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongMarks.load(), 0);
    EXPECT_EQ(crowded.load(), 0);
    EXPECT_EQ(counted, long{kThreads} * kRounds);
    EXPECT_FALSE(mutex.heldHere());
}

// Held by one thread: another is told it does not hold it and cannot take it.
TEST(OwnedMutex, AnotherThreadIsToldItDoesNotHoldIt) {
    OwnedMutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.heldHere());
    auto asked = std::async(std::launch::async, [&] {
        const bool held = mutex.heldHere();
        const bool taken = mutex.try_lock();
        return !held && !taken;
    });
    EXPECT_TRUE(asked.get());
    mutex.unlock();
    EXPECT_FALSE(mutex.heldHere());
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// A thread waiting on a condition: while it waits, another thread takes the
// mutex (and is told it holds it), changes what the first waits for and
// notifies; the waiter returns holding the mutex again, and was asked
// whether it is ready only while holding it.
TEST(OwnedMutex, AWaitGivesTheMutexBackAndHoldsItAgainOnReturn) {
    struct Shared {
        OwnedMutex mutex;
        OwnedCondition changed;
        bool ready = false;  // guarded by `mutex`
        std::atomic<bool> asked{false};
        std::atomic<bool> askedUnheld{false};
    };
    auto shared = std::make_shared<Shared>();
    auto waiting = testdetached::runDetached([shared] {
        shared->mutex.lock();
        shared->mutex.wait(shared->changed, [&] {
            if (!shared->mutex.heldHere()) {
                shared->askedUnheld = true;
            }
            shared->asked = true;
            return shared->ready;
        });
        const bool heldOnReturn = shared->mutex.heldHere();
        shared->mutex.unlock();
        return heldOnReturn;
    });
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!shared->asked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(shared->asked);

    // Only possible if the waiter gave the mutex back.
    auto notifying = testdetached::runDetached([shared] {
        shared->mutex.lock();
        const bool mine = shared->mutex.heldHere();
        shared->ready = true;
        shared->changed.notifyAll();
        shared->mutex.unlock();
        return mine;
    });
    ASSERT_EQ(notifying.wait_for(kPatience), std::future_status::ready)
        << "the waiter kept the mutex while it waited";
    EXPECT_TRUE(notifying.get());
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(waiting.get()) << "the wait returned without the mutex";
    EXPECT_FALSE(shared->askedUnheld);
}

// Several waiters, one notice: all of them return, one after another, each
// holding the mutex.
TEST(OwnedMutex, ANoticeWakesEveryWaiter) {
    constexpr int kWaiters = 6;
    struct Shared {
        OwnedMutex mutex;
        OwnedCondition changed;
        bool ready = false;
        int waiting = 0;
        std::atomic<int> heldOnReturn{0};
    };
    auto shared = std::make_shared<Shared>();
    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.push_back(testdetached::runDetached([shared] {
            shared->mutex.lock();
            ++shared->waiting;
            shared->mutex.wait(shared->changed, [&] { return shared->ready; });
            const bool held = shared->mutex.heldHere();
            shared->mutex.unlock();
            return held;
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        // Never blocks: a waiter that kept the mutex fails the test, not hangs it.
        if (!shared->mutex.try_lock()) {
            if (std::chrono::steady_clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(1ms);
            continue;
        }
        const bool all = shared->waiting == kWaiters;
        if (all) {
            shared->ready = true;
            shared->changed.notifyAll();
        }
        shared->mutex.unlock();
        if (all || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    for (auto& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(kPatience), std::future_status::ready);
        EXPECT_TRUE(waiter.get());
    }
}

}  // namespace
