// Host threads calling every entry point at once, against workers that are
// polling, ending and being closed. Meant to be run under ThreadSanitizer too.
#include <atomic>
#include <chrono>
#include <future>
#include <vector>
#include <thread>

#include "Fixture.h"
#include "TaskRegistryProbe.h"
#include "ThreadWaits.h"
#include "support/ResultCodes.h"
#include "api/TaskIndex.h"
#include "api/TaskRegistry.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using namespace tessel_duvu;

class Concurrency : public FakesTest {
protected:
    fake::FakeWaiter waiter;  // workers poll without real sleeps
};

TEST_F(Concurrency, StartsQueriesAndClosesFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kTasksPerThread = 25;
    script().progress = std::deque<double>(400, 50.0);
    const std::string json = argumentsJson();
    std::atomic<int> failures{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        hosts.emplace_back([&] {
            for (int i = 0; i < kTasksPerThread; ++i) {
                tessel_task_id id = 0;
                if (tessel_conv_raw(u"/in", u"/out", json.c_str(), &id) != 0) {
                    ++failures;
                    continue;
                }
                double progress = 0;
                int code = 0;
                // Queries of this and of neighbouring ids, which other
                // threads may be closing right now.
                for (tessel_task_id probe = id > 2 ? id - 2 : 1; probe <= id + 2; ++probe) {
                    const int result = tessel_conv_getProgress_raw(probe, &progress, &code);
                    if (result != 0 && result != TESSEL_E_FAILED) {
                        ++failures;
                    }
                }
                if (tessel_conv_close_raw(id) != 0) {
                    ++failures;
                }
                tessel_saveFrameRaw(1, 2, 3.0);
            }
        });
    }
    for (std::thread& host : hosts) {
        host.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

TEST_F(Concurrency, OnlyOneOfTwoClosesOfTheSameTaskTearsItDown) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = {10};
    TaskRegistry registry;
    TaskId id = 0;
    const std::string json = argumentsJson();
    ASSERT_EQ(registry.startConversion(u"/a", u"/b", json.c_str(), &id), 0);
    holding.awaitWaits(1);
    std::atomic<int> closed{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> closers;
    for (int i = 0; i < 4; ++i) {
        closers.emplace_back([&] { (registry.closeTask(id) == 0 ? closed : missing)++; });
    }
    for (std::thread& closer : closers) {
        closer.join();
    }
    EXPECT_EQ(closed.load(), 1);
    EXPECT_EQ(missing.load(), 3);
    const auto recorded = calls();
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "close"), 1);
}

TEST_F(Concurrency, AClosingTaskDoesNotHoldUpOthers) {
    // The first task's worker is held inside save(); its close must wait for
    // it, and meanwhile other tasks start, answer and close.
    script().holdOnce = "save";
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId slow = 0;
    ASSERT_EQ(registry.startConversion(u"/a", u"/b", json.c_str(), &slow), 0);
    fake::converter().awaitHeld();
    std::thread closer([&] { EXPECT_EQ(registry.closeTask(slow), 0); });
    double progress = 0;
    int code = 0;
    // Once the id is gone the close has taken the task and is waiting for it.
    while (registry.queryProgress(slow, &progress, &code) == 0) {
        std::this_thread::yield();
    }
    TaskId other = 0;
    ASSERT_EQ(registry.startConversion(u"/c", u"/d", json.c_str(), &other), 0);
    EXPECT_EQ(registry.queryProgress(other, &progress, &code), 0);
    EXPECT_EQ(registry.closeTask(other), 0);
    fake::converter().releaseHeld();
    closer.join();
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// Queries of a task from several threads while it is closed: each answer is
// the task's reading or "no such id", and once a thread has been told the id
// is gone it is never found again. Under the sanitizers: no query reads a
// sink or an index table that has been freed (rounds enough for the index to
// move to new tables).
TEST_F(Concurrency, QueriesRacingTheCloseOfTheirTaskSeeItOrNoSuchId) {
    constexpr int kRounds = static_cast<int>(4 * TaskIndex::kFirstTable);
    constexpr int kQueriers = 3;
    script().progress = std::deque<double>(2 * kRounds, 20.0);
    TaskRegistry registry;
    const std::string json = argumentsJson();
    std::atomic<int> bad{0};
    for (int round = 0; round < kRounds; ++round) {
        TaskId id = 0;
        ASSERT_EQ(registry.startConversion(u"/a", u"/b", json.c_str(), &id), 0);
        std::atomic<int> ready{0};
        std::vector<std::thread> queriers;
        for (int q = 0; q < kQueriers; ++q) {
            queriers.emplace_back([&] {
                ready.fetch_add(1);
                bool gone = false;
                while (!gone) {
                    double progress = -1;
                    int code = -1;
                    const int result = registry.queryProgress(id, &progress, &code);
                    if (result == kResultFailed && code == kResultFailed) {
                        gone = true;
                    } else if (result != 0 || code != 0 ||
                               (progress != 0.0 && progress != 20.0 && progress != 100.0)) {
                        ++bad;
                        return;
                    }
                }
                double progress = -1;
                int code = -1;
                if (registry.queryProgress(id, &progress, &code) != kResultFailed) {
                    ++bad;
                }
            });
        }
        while (ready.load() < kQueriers) {
            std::this_thread::yield();
        }
        EXPECT_EQ(registry.closeTask(id), 0);
        for (std::thread& querier : queriers) {
            querier.join();
        }
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// A close held inside its table step, the table held and the task already
// taken out: meanwhile the task being closed reads as unknown, another open
// task reads its progress and an unknown id is refused, each query answered
// without waiting for the table. (Bounded waits: were a query to wait for the
// table, the test fails after the bound instead of hanging.)
TEST_F(Concurrency, AQueryNeverWaitsForACloseInsideItsTableStep) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = {30, 30};
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId closing = 0;
    TaskId staying = 0;
    ASSERT_EQ(registry.startConversion(u"/a", u"/b", json.c_str(), &closing), 0);
    ASSERT_EQ(registry.startConversion(u"/c", u"/d", json.c_str(), &staying), 0);
    holding.awaitWaits(2);

    struct Hold {
        std::promise<void> entered;
        std::promise<void> released;
        std::shared_future<void> release{released.get_future().share()};
    } hold;
    TaskRegistryProbe::holdCloseSteps(
        registry,
        [](void* context) {
            auto* held = static_cast<Hold*>(context);
            held->entered.set_value();
            held->release.wait();
        },
        &hold);
    auto close = std::async(std::launch::async, [&] { return registry.closeTask(closing); });
    hold.entered.get_future().wait();

    struct Answer {
        int result;
        double progress;
        int code;
    };
    auto queried = std::async(std::launch::async, [&] {
        std::vector<Answer> answers;
        for (TaskId id : {closing, staying, TaskId{99}}) {
            Answer answer{-1, -1.0, -1};
            answer.result = registry.queryProgress(id, &answer.progress, &answer.code);
            answers.push_back(answer);
        }
        return answers;
    });
    const bool answered = queried.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    hold.released.set_value();
    ASSERT_TRUE(answered) << "a query waited for the close's table step";
    const std::vector<Answer> answers = queried.get();
    EXPECT_EQ(answers[0].result, kResultFailed);
    EXPECT_EQ(answers[0].code, kResultFailed);
    EXPECT_EQ(answers[1].result, 0);
    EXPECT_EQ(answers[1].progress, 30.0);
    EXPECT_EQ(answers[1].code, 0);
    EXPECT_EQ(answers[2].result, kResultFailed);
    EXPECT_EQ(close.get(), 0);
    TaskRegistryProbe::holdCloseSteps(registry, nullptr, nullptr);
    EXPECT_EQ(registry.closeTask(staying), 0);
}

// A start held inside setAcceleration: meanwhile other tasks are queried,
// started and closed, and the held start takes the next id once it goes on.
TEST_F(Concurrency, AStartHeldInTheConverterHoldsUpNoOtherTask) {
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId first = 0;
    ASSERT_EQ(registry.startConversion(u"/a", u"/b", json.c_str(), &first), 0);
    {
        std::lock_guard<std::mutex> lock(fake::converter().mutex);  // the first worker may be reading
        script().holdOnce = "setAcceleration";
    }
    TaskId held = 0;
    auto heldStart = std::async(std::launch::async, [&] {
        return registry.startConversion(u"/c", u"/d", json.c_str(), &held);
    });
    fake::converter().awaitHeld();

    double progress = -1;
    int code = -1;
    EXPECT_EQ(registry.queryProgress(first, &progress, &code), 0);
    TaskId other = 0;
    ASSERT_EQ(registry.startConversion(u"/e", u"/f", json.c_str(), &other), 0);
    EXPECT_EQ(other, 2u);
    EXPECT_EQ(registry.queryProgress(other, &progress, &code), 0);
    EXPECT_EQ(registry.closeTask(first), 0);

    fake::converter().releaseHeld();
    EXPECT_EQ(heldStart.get(), 0);
    EXPECT_EQ(held, 3u);
    EXPECT_EQ(registry.closeTask(other), 0);
    EXPECT_EQ(registry.closeTask(held), 0);
}

// A start waiting for createFactoryConv leaves the table free.
TEST_F(Concurrency, AStartWaitingForTheFactoryHoldsUpNoQueryOrClose) {
    script().holdOnce = "createFactoryConv";
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId id = 0;
    auto heldStart = std::async(std::launch::async, [&] {
        return registry.startConversion(u"/a", u"/b", json.c_str(), &id);
    });
    fake::converter().awaitHeld();

    double progress = 2.5;
    int code = 0;
    EXPECT_EQ(registry.queryProgress(1, &progress, &code), kResultFailed);
    EXPECT_EQ(code, kResultFailed);
    EXPECT_EQ(registry.closeTask(1), kResultFailed);

    fake::converter().releaseHeld();
    EXPECT_EQ(heldStart.get(), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(registry.closeTask(id), 0);
}

[[maybe_unused]] std::size_t countOf(const std::vector<std::string>& recorded, const std::string& call) {
    return static_cast<std::size_t>(std::count(recorded.begin(), recorded.end(), call));
}

// Two first starts at once: the first is held inside createFactoryConv, the
// second arrives while it is. The second waits for the first's factory and
// uses it: one factory for both, and each start's acceleration is set after
// it was had.
TEST_F(Concurrency, TwoFirstStartsShareTheOneFactory) {
#ifndef __GLIBC__
    GTEST_SKIP() << "needs glibc to see a thread waiting for a mutex";
#else
    script().holdOnce = "createFactoryConv";
    TaskRegistry registry;
    const std::string accelerated = argumentsJson(R"("AcceleratorActivated":1)");
    const std::string plain = argumentsJson();
    TaskId firstId = 0;
    TaskId secondId = 0;
    auto first = std::async(std::launch::async, [&] {
        return registry.startConversion(u"/a", u"/b", accelerated.c_str(), &firstId);
    });
    fake::converter().awaitHeld();
    auto second = std::async(std::launch::async, [&] {
        return registry.startConversion(u"/c", u"/d", plain.c_str(), &secondId);
    });
    // The second start either queues behind the first for the factory or,
    // were the factory taken without its mutex, asks the converter itself.
    while (!threadwaits::someoneWaitsFor(TaskRegistryProbe::factoryMutex(registry)) &&
           countOf(calls(), "createFactoryConv") < 2) {
        std::this_thread::yield();
    }
    fake::converter().releaseHeld();
    ASSERT_EQ(first.get(), 0);
    ASSERT_EQ(second.get(), 0);

    EXPECT_EQ(fake::converter().factoryRequests(), 1);
    std::vector<std::string> factoryCalls;
    for (const std::string& call : calls()) {
        if (call == "createFactoryConv" || call.rfind("setAcceleration", 0) == 0) {
            factoryCalls.push_back(call);
        }
    }
    EXPECT_THAT(factoryCalls, ::testing::AnyOf(
                                  ::testing::ElementsAre("createFactoryConv", "setAcceleration(1)", "setAcceleration(0)"),
                                  ::testing::ElementsAre("createFactoryConv", "setAcceleration(0)", "setAcceleration(1)")));
    EXPECT_EQ(registry.closeTask(firstId), 0);
    EXPECT_EQ(registry.closeTask(secondId), 0);
#endif
}

}  // namespace
