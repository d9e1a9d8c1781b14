// Tasks closed on a worker's thread are set aside until a host thread can
// free them: a host start or close frees those whose worker has ended,
// takes out only those, leaves the others in place (never waiting for a
// worker still in a call), and a close that finds no room to set the task
// aside leaves the task as it was. Against a registry of the test's own
// (WorkerCloses.h); the end-to-end cases through the entry points are in
// ReentrantCloseTest.cpp, a forked child's in ForkTest.cpp.
#include <atomic>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>

#include "Fixture.h"
#include "TaskRegistryProbe.h"
#include "WorkerCloses.h"
#include "api/TaskRegistry.h"
#include "support/Detached.h"
#include "support/ResultCodes.h"

namespace {

using namespace tessel_duvu;
using testcloses::eventually;
using testcloses::kPatience;

long countOf(const std::string& call) {
    const auto recorded = fake::converter().calls();
    return std::count(recorded.begin(), recorded.end(), call);
}
long pollsMade() {
    const auto recorded = fake::converter().calls();
    return std::count_if(recorded.begin(), recorded.end(), [](const std::string& call) {
        return call.compare(0, 12, "getProgress=") == 0;
    });
}

class SetAside : public FakesTest {
protected:
    void TearDown() override {
        closes->letGo();
        if (registry) {
            registry->tearDown();  // here, never on a worker's thread
        }
        testcloses::uninstall();
        FakesTest::TearDown();
    }

    void use(std::shared_ptr<TaskRegistry> made) {
        registry = std::move(made);
        testcloses::install(closes, registry);
    }
    TaskId start(const char16_t* source, const std::string& name) {
        TaskId id = 0;
        EXPECT_EQ(registry->startConversion(source, u"/out", json.c_str(), &id), kResultOk);
        closes->publish(name, id);
        return id;
    }
    std::size_t setAside() { return TaskRegistryProbe::setAside(*registry); }
    std::size_t setAsideEnded() { return TaskRegistryProbe::setAsideEnded(*registry); }

    const std::string json = argumentsJson();
    std::shared_ptr<testcloses::WorkerCloses> closes = std::make_shared<testcloses::WorkerCloses>();
    std::shared_ptr<TaskRegistry> registry;
    fake::FakeWaiter waiter;  // polls pass no time
};

// A host start frees the tasks set aside whose worker has ended, as a host
// close does (ReentrantCloseTest.cpp).
TEST_F(SetAside, AHostStartFreesTheTasksWhoseWorkerHasEnded) {
    use(std::make_shared<TaskRegistry>());
    script().progress = std::deque<double>(1000, 10.0);
    closes->closing = {{"/own", "/own"}};
    start(u"/own", "/own");
    ASSERT_TRUE(eventually([&] { return setAside() == 1 && setAsideEnded() == 1; }));

    const TaskId next = start(u"/next", "/next");
    EXPECT_EQ(setAside(), 0u);
    EXPECT_EQ(registry->closeTask(next), kResultOk);
}

// Two tasks set aside, the first one's worker ended, the second one's still
// inside a converter call: a host close frees the first without waiting for
// the second, which stays set aside in its place and is freed by a later
// close once its worker has ended. Each transcoder is closed once.
TEST_F(SetAside, FreeingOneLeavesTheOthersInPlaceAndWaitsForNone) {
    use(std::make_shared<TaskRegistry>());
    script().progress = std::deque<double>(1000, 10.0);
    closes->closing = {{"/first", "/first"}, {"/second", "/second"}};
    closes->staying = {"/second"};
    script().holdOnce = "close";  // the first worker, cancelled, closing its transcoder
    start(u"/first", "/first");
    fake::converter().awaitHeld();
    start(u"/second", "/second");
    ASSERT_TRUE(closes->closed("/second"));
    ASSERT_EQ(setAside(), 2u);
    ASSERT_EQ(setAsideEnded(), 0u);
    fake::converter().releaseHeld();
    ASSERT_TRUE(eventually([&] { return setAsideEnded() == 1; }));

    auto closing = testdetached::runDetached([kept = registry] { return kept->closeTask(999); });
    const bool returned = closing.wait_for(kPatience) == std::future_status::ready;
    if (!returned) {
        closes->letGo();
    }
    ASSERT_TRUE(returned) << "the close waited for a worker still inside a converter call";
    EXPECT_EQ(closing.get(), kResultFailed);  // no such id; the ended task is freed all the same
    EXPECT_EQ(setAside(), 1u);
    EXPECT_EQ(countOf("close"), 1);

    closes->letGo();
    ASSERT_TRUE(eventually([&] { return setAsideEnded() == 1; }));
    EXPECT_EQ(registry->closeTask(999), kResultFailed);
    EXPECT_EQ(setAside(), 0u);
    EXPECT_EQ(countOf("close"), 2);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// Memory that runs out while armed: the next allocation fails.
class FailingResource final : public std::pmr::memory_resource {
public:
    void arm(bool armed) { armed_ = armed; }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (armed_.exchange(false)) {
            throw std::bad_alloc();
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* room, std::size_t bytes, std::size_t alignment) override {
        std::pmr::new_delete_resource()->deallocate(room, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    std::atomic<bool> armed_{false};
};

// A close on the worker's thread that finds no memory to set its task aside
// throws std::bad_alloc (the entry point answers it) with the task as it
// was: still known, not cancelled, polled on to its end.
TEST_F(SetAside, ACloseWithoutRoomToSetTheTaskAsideLeavesItRunning) {
    static FailingResource failing;  // outlives every registry drawing on it
    std::pmr::memory_resource* const previous = std::pmr::set_default_resource(&failing);
    use(std::make_shared<TaskRegistry>());  // its storage drawn on `failing`
    std::pmr::set_default_resource(previous);
    script().progress = std::deque<double>(5, 10.0);
    closes->closing = {{"/own", "/own"}};
    closes->aroundClose = [] { failing.arm(true); };
    closes->afterClose = [] { failing.arm(false); };
    const TaskId id = start(u"/own", "/own");
    ASSERT_TRUE(closes->closed("/own"));
    EXPECT_EQ(closes->resultOf("/own"), -1) << "the close did not run out of memory";

    ASSERT_TRUE(eventually([] { return countOf("close") == 1; }));
    EXPECT_EQ(pollsMade(), 6) << "the task was cancelled";  // five at 10 %, then 100 %
    // The worker reports the end once it has closed its transcoder.
    double progress = 0;
    int code = -1;
    EXPECT_TRUE(eventually([&] {
        return registry->queryProgress(id, &progress, &code) == kResultOk && progress == 100.0;
    })) << "the task, still known, reads " << progress;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(setAside(), 0u);
    EXPECT_EQ(registry->closeTask(id), kResultOk);
}

}  // namespace
