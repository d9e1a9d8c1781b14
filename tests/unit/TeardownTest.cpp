// The task table's teardown (process exit, or unloading before any task):
// it refuses later starts without calling the converter, keeps a start that
// was inside the converter meanwhile from making a worker, waits for starts
// that are making their worker's thread, frees every task (those set aside
// too), joining each worker with the table free, and gives its memory back. The
// teardown cases that need a process of their own are in ForkTest.cpp.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "TaskRegistryProbe.h"
#include "WorkerCloses.h"
#include "api/TaskRegistry.h"
#include "support/Detached.h"
#include "support/ResultCodes.h"

namespace {

using namespace tessel_duvu;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Contains;

constexpr auto kPatience = 10s;

class Teardown : public FakesTest {
protected:
    const std::string json = argumentsJson();
};

// A start held inside the converter while the table is torn down: it ends
// refused (100006) and never makes or registers a worker.
TEST_F(Teardown, AStartInsideTheConverterMeanwhileStartsNoWorker) {
    fake::FakeWaiter waiter;
    auto registry = std::make_shared<TaskRegistry>();
    script().holdOnce = "setAcceleration";
    auto starting = testdetached::runDetached([registry, json = json] {
        TaskId id = 0;
        return registry->startConversion(u"/in", u"/out", json.c_str(), &id);
    });
    fake::converter().awaitHeld();
    registry->tearDown();
    fake::converter().releaseHeld();

    ASSERT_EQ(starting.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(starting.get(), kResultFailed);
    EXPECT_EQ(TaskRegistryProbe::entries(*registry), 0u);
    EXPECT_THAT(calls(), Not(Contains(HasSubstr("createTranscoder"))));
}

// After teardown a start is refused before any converter call.
TEST_F(Teardown, AStartAfterItCallsNoConverter) {
    fake::FakeWaiter waiter;
    TaskRegistry registry;
    TaskId id = 0;
    ASSERT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), kResultOk);
    ASSERT_EQ(registry.closeTask(id), kResultOk);
    registry.tearDown();
    const std::vector<std::string> before = calls();

    TaskId untouched = 77;
    EXPECT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &untouched), kResultFailed);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(calls(), before);
}

// Teardown while four threads start tasks as fast as they can: a start that
// is making its worker's thread is waited for and its task stopped with the
// rest, so teardown ends (no worker is joined uncancelled) and leaves no
// task behind. Looped, so that teardown meets such starts in many rounds.
// Each starter keeps at most kOpenPerStarter of its tasks open (closing its
// oldest), so that a slow teardown does not meet thousands of workers.
TEST_F(Teardown, WaitsForStartsMakingTheirThread) {
    constexpr std::size_t kOpenPerStarter = 16;
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);  // workers poll until cancelled
    script().progress = std::deque<double>(1, 10.0);
    for (int round = 0; round < 40; ++round) {
        auto registry = std::make_shared<TaskRegistry>();
        std::atomic<int> started{0};
        std::vector<std::thread> starters;
        for (int i = 0; i < 4; ++i) {
            starters.emplace_back([&, registry] {
                std::deque<TaskId> open;
                TaskId id = 0;
                while (registry->startConversion(u"/in", u"/out", json.c_str(), &id) == kResultOk) {
                    ++started;
                    open.push_back(id);
                    if (open.size() > kOpenPerStarter) {
                        registry->closeTask(open.front());
                        open.pop_front();
                    }
                }
            });
        }
        while (started.load() < 4) {
            std::this_thread::yield();
        }
        auto tearing = testdetached::runDetached([registry] {
            registry->tearDown();
            return true;
        });
        ASSERT_EQ(tearing.wait_for(kPatience), std::future_status::ready) << "round " << round;
        for (std::thread& starter : starters) {
            starter.join();
        }
        ASSERT_EQ(TaskRegistryProbe::entries(*registry), 0u) << "round " << round;
    }
}

// A task closed on its worker's thread (set aside) and not yet freed by a
// host call: teardown frees it with the others.
TEST_F(Teardown, FreesTheTasksSetAside) {
    fake::FakeWaiter waiter;
    auto registry = std::make_shared<TaskRegistry>();
    auto closes = std::make_shared<testcloses::WorkerCloses>();
    testcloses::install(closes, registry);
    script().progress = std::deque<double>(1000, 10.0);
    closes->closing = {{"/own", "/own"}};
    TaskId id = 0;
    ASSERT_EQ(registry->startConversion(u"/own", u"/out", json.c_str(), &id), kResultOk);
    closes->publish("/own", id);
    ASSERT_TRUE(testcloses::eventually([&] {
        return TaskRegistryProbe::setAside(*registry) == 1 &&
               TaskRegistryProbe::setAsideEnded(*registry) == 1;
    }));

    registry->tearDown();
    EXPECT_EQ(TaskRegistryProbe::setAside(*registry), 0u);
    EXPECT_FALSE(TaskRegistryProbe::anySetAside(*registry));
    testcloses::uninstall();
}

// Each worker is joined with the table free: a converter that queries from
// inside a call while teardown stops its task is answered (refused, the
// registry being torn down) and the teardown ends. The task lies below the
// emptied entry of a closed task that is not yet dropped, which teardown
// passes over.
TEST_F(Teardown, JoinsEachWorkerWithTheTableFree) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);  // workers poll until cancelled
    script().progress = std::deque<double>(1000, 10.0);
    auto registry = std::make_shared<TaskRegistry>();
    struct Querying {
        std::atomic<TaskId> id{0};
        std::atomic<bool> refused{false};
    };
    auto querying = std::make_shared<Querying>();
    {
        std::lock_guard<std::mutex> lock(fake::converter().mutex);
        script().reenter = [registry, querying](const std::string& call, const std::string& source) {
            if (call != "save" || source != "/one") {
                return;
            }
            // Queries until refused (the teardown), for at most kPatience.
            const auto deadline = std::chrono::steady_clock::now() + kPatience;
            while (std::chrono::steady_clock::now() < deadline) {
                double progress = 0;
                int code = 0;
                const TaskId id = querying->id.load();
                if (id != 0 && registry->queryProgress(id, &progress, &code) != kResultOk) {
                    querying->refused = true;
                    return;
                }
                std::this_thread::sleep_for(1ms);
            }
        };
    }
    TaskId one = 0;
    TaskId two = 0;
    TaskId three = 0;
    ASSERT_EQ(registry->startConversion(u"/one", u"/out", json.c_str(), &one), kResultOk);
    querying->id = one;
    ASSERT_EQ(registry->startConversion(u"/two", u"/out", json.c_str(), &two), kResultOk);
    ASSERT_EQ(registry->startConversion(u"/three", u"/out", json.c_str(), &three), kResultOk);
    ASSERT_EQ(registry->closeTask(two), kResultOk);    // emptied in place
    ASSERT_EQ(registry->closeTask(three), kResultOk);  // the last: dropped
    ASSERT_EQ(TaskRegistryProbe::entries(*registry), 2u);

    auto tearing = testdetached::runDetached([registry] {
        registry->tearDown();
        return true;
    });
    ASSERT_EQ(tearing.wait_for(kPatience), std::future_status::ready)
        << "teardown waited for a worker that waited for the table";
    EXPECT_TRUE(querying->refused);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
    std::lock_guard<std::mutex> lock(fake::converter().mutex);
    script().reenter = nullptr;
}

}  // namespace
