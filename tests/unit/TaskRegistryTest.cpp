#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <set>
#include <thread>

#include "Fixture.h"
#include "TaskRegistryProbe.h"
#include "support/ResultCodes.h"
#include "api/ModuleLifetime.h"
#include "api/SinkPool.h"
#include "api/TaskRegistry.h"
#include "worker/MediaCallback.h"
#include "ThreadLimit.h"

namespace {

using namespace tessel_duvu;
using ::testing::ElementsAre;

class Registry : public FakesTest {
protected:
    int start(const std::string& json = argumentsJson(), TaskId* id = nullptr) {
        TaskId local = 0;
        return registry.startConversion(u"/in.mp4", u"/out.mkv", json.c_str(), id ? id : &local);
    }

    struct Reading {
        int result;
        double progress;
        int errorCode;
    };
    Reading query(TaskId id, double progress = -123.0) {
        Reading r{0, progress, -456};
        r.result = registry.queryProgress(id, &r.progress, &r.errorCode);
        return r;
    }

    // Waits until the task's worker has ended (progress reads 100).
    Reading awaitEnd(TaskId id) {
        for (;;) {
            const Reading r = query(id);
            if (r.result != 0 || r.progress == 100.0) {
                return r;
            }
            std::this_thread::yield();
        }
    }

    fake::FakeWaiter waiter;
    TaskRegistry registry;
};

TEST_F(Registry, IdsCountFromOneAndOnlySuccessfulStartsConsumeThem) {
    TaskId first = 0;
    TaskId second = 0;
    TaskId third = 0;
    ASSERT_EQ(start(argumentsJson(), &first), 0);
    ASSERT_EQ(start(argumentsJson(), &second), 0);
    TaskId untouched = 77;
    EXPECT_EQ(start("{}", &untouched), kResultInvalidArgument);
    EXPECT_EQ(untouched, 77u);
    ASSERT_EQ(start(argumentsJson(), &third), 0);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(third, 3u);
    for (TaskId id : {first, second, third}) {
        EXPECT_EQ(registry.closeTask(id), 0);
    }
}

TEST_F(Registry, FactoryIsAskedUntilItIsHadThenKept) {
    script().factoryResults = {false};
    script().storeFactoryOnFailure = true;  // whatever it stored is not kept
    TaskId id = 55;
    EXPECT_EQ(start(argumentsJson(), &id), kResultFailed);
    EXPECT_EQ(id, 55u);
    EXPECT_THAT(logTexts(), ElementsAre("tessel_conv_raw | createFactoryConv problem"));
    EXPECT_EQ(fake::logger().entries()[0].line, 374);

    ASSERT_EQ(start(argumentsJson(R"("AcceleratorActivated":1)"), &id), 0);
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(fake::converter().factoryRequests(), 2);
    const auto recorded = calls();
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "setAcceleration(1)"), 1);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "setAcceleration(0)"), 1);
    EXPECT_EQ(registry.closeTask(1), 0);
    EXPECT_EQ(registry.closeTask(2), 0);
}

// createFactoryConv answers success but stores nothing: the start fails as
// without a factory, and the next start asks again.
TEST_F(Registry, AFactoryReportedButNotStoredCountsAsNone) {
    script().storeFactory = false;
    TaskId id = 55;
    EXPECT_EQ(start(argumentsJson(), &id), kResultFailed);
    EXPECT_EQ(id, 55u);
    EXPECT_THAT(logTexts(), ElementsAre("tessel_conv_raw | createFactoryConv problem"));
    EXPECT_THAT(calls(), ElementsAre("createFactoryConv"));
    script().storeFactory = true;
    ASSERT_EQ(start(argumentsJson(), &id), 0);
    EXPECT_EQ(fake::converter().factoryRequests(), 2);
    EXPECT_EQ(registry.closeTask(id), 0);
}

// A start whose pin fails (the pin is taken once the worker's thread is
// made): the worker it started is cancelled and joined before the start
// returns, no id is consumed, the start fails with its message, and the next
// start that can pin goes on as the first.
TEST_F(Registry, AStartWhosePinFailsUndoesItsWorker) {
    script().progress = std::deque<double>(1000, 50.0);  // polls until cancelled
    replacePinForTesting([] { return false; });
    TaskId id = 55;
    const int result = start(argumentsJson(), &id);
    replacePinForTesting(nullptr);
    EXPECT_EQ(result, kResultFailed);
    EXPECT_EQ(id, 55u);
    EXPECT_THAT(logTexts(), ElementsAre("tessel_conv_raw | worker could not be started"));
    EXPECT_EQ(fake::converter().liveTranscoders(), 0) << "the worker was left running";
    EXPECT_EQ(query(1).result, kResultFailed);
    ASSERT_EQ(start(argumentsJson(), &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(registry.closeTask(id), 0);
}

// Every failed start: its result, its one message, nothing started.
struct StartFailure {
    const char* name;
    bool nullSource, nullDestination, nullJson, nullId;
    const char* json;
    int result;
    std::string message;
    int line;
};

void PrintTo(const StartFailure& c, std::ostream* out) { *out << c.name; }

class RegistryStartFailure : public Registry, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(RegistryStartFailure, AnswersAndStartsNothing) {
    const StartFailure& c = GetParam();
    const std::string json = c.json ? c.json : argumentsJson();
    TaskId id = 99;
    EXPECT_EQ(registry.startConversion(c.nullSource ? nullptr : u"/in", c.nullDestination ? nullptr : u"/out",
                                       c.nullJson ? nullptr : json.c_str(), c.nullId ? nullptr : &id),
              c.result);
    EXPECT_EQ(id, 99u);
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text.rfind(c.message, 0), 0u) << entries[0].text;
    EXPECT_EQ(entries[0].line, c.line);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(fake::converter().factoryRequests(), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(query(1).result, kResultFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegistryStartFailure,
    ::testing::Values(
        StartFailure{"NullSource", true, false, false, false, nullptr, kResultInvalidArgument, "tessel_conv_raw | args is null", 154},
        StartFailure{"NullDestination", false, true, false, false, nullptr, kResultInvalidArgument, "tessel_conv_raw | args is null", 154},
        StartFailure{"NullArguments", false, false, true, false, nullptr, kResultInvalidArgument, "tessel_conv_raw | args is null", 154},
        StartFailure{"NullTaskId", false, false, false, true, nullptr, kResultInvalidArgument, "tessel_conv_raw | taskID is null", 155},
        StartFailure{"NotJson", false, false, false, false, "{", kResultFailed, "tessel_conv_raw | json_loads return ", 364},
        StartFailure{"MissingMember", false, false, false, false, "{}", kResultInvalidArgument, "tessel_conv_raw | AudioBitrate is invalid", 177}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Registry, JobCarriesTheUtf8PathsEmptyOnesIncluded) {
    TaskId id = 0;
    const std::string json = argumentsJson();
    ASSERT_EQ(registry.startConversion(u"", u"/d\u00e9st/\U0001F600", json.c_str(), &id), 0);
    ASSERT_EQ(registry.closeTask(id), 0);
    const auto recorded = calls();
    EXPECT_THAT(std::vector<std::string>(recorded.begin(), recorded.begin() + 3),
                ElementsAre("createFactoryConv", "setAcceleration(0)", "createTranscoder(0,,4,5,3)"));
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "save(/d\xC3\xA9st/\xF0\x9F\x98\x80,0)"),
              recorded.end());
}

TEST_F(Registry, QueryFollowsTheTaskOverItsLife) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = {0};
    TaskId fresh = 0;
    ASSERT_EQ(start(argumentsJson(), &fresh), 0);
    holding.awaitWaits(1);
    Reading r = query(fresh);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(r.progress, 0.0);

    script().progress = {42.5};
    TaskId running = 0;
    ASSERT_EQ(start(argumentsJson(), &running), 0);
    holding.awaitWaits(2);
    r = query(running);
    EXPECT_EQ(r.progress, 42.5);
    EXPECT_EQ(r.errorCode, 0);

    // Closing a polling task cancels it at once.
    EXPECT_EQ(registry.closeTask(fresh), 0);
    EXPECT_EQ(registry.closeTask(running), 0);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

TEST_F(Registry, EndedTasksReadHundredWithTheirCodeUntilClosed) {
    script().progress = {30, 100};
    TaskId succeeded = 0;
    ASSERT_EQ(start(argumentsJson(), &succeeded), 0);
    Reading r = awaitEnd(succeeded);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.errorCode, 0);
    // Still there on a second look.
    EXPECT_EQ(query(succeeded).progress, 100.0);

    script().openResults = {2};  // the input cannot be opened
    TaskId failed = 0;
    ASSERT_EQ(start(argumentsJson(), &failed), 0);
    r = awaitEnd(failed);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.errorCode, 2);

    EXPECT_EQ(registry.closeTask(succeeded), 0);
    EXPECT_EQ(registry.closeTask(failed), 0);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

TEST_F(Registry, UnknownIdsAreAnsweredWithTheirMessage) {
    TaskId id = 0;
    ASSERT_EQ(start(argumentsJson(), &id), 0);
    ASSERT_EQ(registry.closeTask(id), 0);
    fake::logger().reset();

    for (TaskId unknown : {TaskId{0}, TaskId{12345}, id, ~TaskId{0}}) {
        const Reading r = query(unknown, 3.25);
        EXPECT_EQ(r.result, kResultFailed);
        EXPECT_EQ(r.errorCode, kResultFailed);
        EXPECT_EQ(r.progress, 3.25);  // left as it was
        EXPECT_EQ(registry.closeTask(unknown), kResultFailed);
    }
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[0].text, "tessel_conv_getProgress_raw | taskID=0 can't be found");
    EXPECT_EQ(entries[0].line, 394);
    EXPECT_EQ(entries[1].text, "tessel_conv_close_raw | taskID=0 can't be found");
    EXPECT_EQ(entries[1].line, 407);
    EXPECT_EQ(entries[4].text, "tessel_conv_getProgress_raw | taskID=1 can't be found");
    EXPECT_EQ(entries[7].text, "tessel_conv_close_raw | taskID=18446744073709551615 can't be found");
}

// Starts and closes at the front, inside and at the back, enough of them for
// closed entries to be dropped from the table more than once; after each
// step exactly the open ids are found.
TEST_F(Registry, LookupsFindExactlyTheOpenTasksThroughStartsAndCloses) {
    std::set<TaskId> open;
    TaskId last = 0;
    auto expectOpenFound = [&](const std::string& step) {
        for (TaskId id = 0; id <= last + 1; ++id) {
            ASSERT_EQ(query(id).result, open.count(id) != 0 ? 0 : kResultFailed) << step << ", id " << id;
        }
    };
    auto startSome = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(start(argumentsJson(), &last), 0);
            open.insert(last);
        }
        expectOpenFound("after starts up to " + std::to_string(last));
    };
    auto closeEach = [&](std::initializer_list<TaskId> ids) {
        for (TaskId id : ids) {
            ASSERT_EQ(registry.closeTask(id), 0) << id;
            open.erase(id);
            expectOpenFound("after closing " + std::to_string(id));
        }
    };
    startSome(12);
    closeEach({1, 3, 4, 12, 11});
    startSome(3);
    closeEach({2, 5, 6, 7, 8, 15, 9});
    startSome(2);
    closeEach({13, 10, 16, 14});
    startSome(1);
    closeEach({17, 18});
    EXPECT_TRUE(open.empty());
}

TEST_F(Registry, NullQueryPointersAreRefused) {
    TaskId id = 0;
    ASSERT_EQ(start(argumentsJson(), &id), 0);
    double progress = 1.5;
    int code = 8;
    EXPECT_EQ(registry.queryProgress(id, nullptr, &code), kResultInvalidArgument);
    EXPECT_EQ(registry.queryProgress(id, &progress, nullptr), kResultInvalidArgument);
    EXPECT_EQ(progress, 1.5);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(fake::logger().entries().size(), 2u);
    EXPECT_EQ(registry.closeTask(id), 0);
}

TEST_F(Registry, AWorkerThatCannotStartLeavesNothingBehind) {
    if (!threadLimitWorksHere()) {
        GTEST_SKIP() << threadLimitMissing();
    }
    TaskId id = 31;
    int result = 0;
    {
        NoNewThreads limit;
        result = start(argumentsJson(), &id);
    }
    EXPECT_EQ(result, kResultFailed);
    EXPECT_EQ(id, 31u);
    EXPECT_THAT(logTexts(), ElementsAre("tessel_conv_raw | worker could not be started"));
    EXPECT_THAT(calls(), ElementsAre("createFactoryConv", "setAcceleration(0)"));
    EXPECT_EQ(query(1).result, kResultFailed);
    // The id was not consumed.
    ASSERT_EQ(start(argumentsJson(), &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(registry.closeTask(id), 0);
}

TEST_F(Registry, DestroyingTheRegistryStopsTasksLeftOpen) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = {10};
    {
        TaskRegistry unloading;
        TaskId id = 0;
        const std::string json = argumentsJson();
        ASSERT_EQ(unloading.startConversion(u"/a", u"/b", json.c_str(), &id), 0);
        holding.awaitWaits(1);
    }
    EXPECT_EQ(calls().back(), "close");
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// The table's length through starts and closes, at the points where the
// policy decides: the last entry goes at once; emptied entries are dropped
// together once they outnumber the open tasks.
TEST_F(Registry, ClosedEntriesAreDroppedOnceTheyOutnumberTheOpenTasks) {
    struct Step {
        TaskId close;         // 0: start ten tasks instead
        std::size_t entries;  // the table's length afterwards
    };
    const Step steps[] = {
        {0, 10},
        {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10},  // five emptied, five open: kept
        {6, 4},                                        // six emptied, four open: dropped
        {10, 3},                                       // the last entry: at once
        {7, 3},                                        // one emptied, two open: kept
        {8, 1},                                        // two emptied, one open: dropped
        {9, 0},
    };
    for (const Step& step : steps) {
        if (step.close == 0) {
            for (int i = 0; i < 10; ++i) {
                ASSERT_EQ(start(), 0);
            }
        } else {
            ASSERT_EQ(registry.closeTask(step.close), 0) << step.close;
        }
        EXPECT_EQ(TaskRegistryProbe::entries(registry), step.entries) << "after closing " << step.close;
    }
}

// Many starts and closes, the oldest of eight open tasks closed each time:
// the table stays within twice the open tasks and its room within twice
// that, however many tasks have come and gone.
TEST_F(Registry, TheTableStaysWithinTwiceTheOpenTasks) {
    constexpr std::size_t kOpen = 8;
    std::deque<TaskId> open;
    std::size_t longest = 0;
    for (int i = 0; i < 1000; ++i) {
        TaskId id = 0;
        ASSERT_EQ(start(argumentsJson(), &id), 0);
        open.push_back(id);
        if (open.size() > kOpen) {
            ASSERT_EQ(registry.closeTask(open.front()), 0);
            open.pop_front();
        }
        longest = std::max(longest, TaskRegistryProbe::entries(registry));
    }
    EXPECT_LE(longest, 2 * kOpen);
    EXPECT_GT(longest, kOpen);  // emptied entries were kept for a while
    EXPECT_LE(TaskRegistryProbe::room(registry), 4 * kOpen + 2);
    for (TaskId id : open) {
        EXPECT_EQ(registry.closeTask(id), 0);
    }
    EXPECT_EQ(TaskRegistryProbe::entries(registry), 0u);
}

// A start whose worker cannot start gives back the room it held for its
// entry: after many of them the table has room for one task, not for each.
TEST_F(Registry, FailedStartsGiveBackTheRoomTheyHeld) {
    if (!threadLimitWorksHere()) {
        GTEST_SKIP() << threadLimitMissing();
    }
    {
        NoNewThreads limit;
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(start(), kResultFailed);
        }
    }
    TaskId id = 0;
    ASSERT_EQ(start(argumentsJson(), &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(TaskRegistryProbe::entries(registry), 1u);
    EXPECT_LE(TaskRegistryProbe::room(registry), 2u);
    EXPECT_EQ(registry.closeTask(id), 0);
}

// Counts what the sinks' pool holds from the allocator above it.
class CountingResource final : public std::pmr::memory_resource {
public:
    std::size_t held() const { return held_; }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        void* room = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        held_ += bytes;
        return room;
    }
    void do_deallocate(void* room, std::size_t bytes, std::size_t alignment) override {
        held_ -= bytes;
        std::pmr::new_delete_resource()->deallocate(room, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    std::size_t held_ = 0;
};

// The pool takes its storage from the default resource when it is made.
class CountedPool : public FakesTest {
protected:
    CountedPool() : previous_(std::pmr::set_default_resource(&counting)) {}
    ~CountedPool() override { std::pmr::set_default_resource(previous_); }

    CountingResource counting;

private:
    std::pmr::memory_resource* previous_;
};

// Freed sinks go back to the pool: a hundred thousand sinks made and freed
// one after the other hold no more than the first thousand did.
TEST_F(CountedPool, FreedSinksAreReused) {
    SinkPool pool;
    for (int i = 0; i < 1000; ++i) {
        pool.make().reset();
    }
    const std::size_t warm = counting.held();
    EXPECT_GT(warm, 0u);
    for (int i = 0; i < 100000; ++i) {
        pool.make().reset();
    }
    EXPECT_EQ(counting.held(), warm);
}

// Every sink has cache lines of its own, also rooms freed and made again
// between others: a query's line is never written for another task.
TEST(SinkPoolLayout, SinksShareNoCacheLine) {
    constexpr std::uintptr_t kLine = 64;
    SinkPool pool;
    std::deque<SinkPool::Sink> sinks;
    for (int i = 0; i < 64; ++i) {
        sinks.push_back(pool.make());
        if (i % 3 == 0) {
            sinks.pop_front();  // freed room, reused by a later sink
        }
    }
    std::set<std::uintptr_t> lines;
    for (const SinkPool::Sink& sink : sinks) {
        const auto first = reinterpret_cast<std::uintptr_t>(sink.get()) / kLine;
        const auto last = (reinterpret_cast<std::uintptr_t>(sink.get()) + sizeof(MediaCallback) - 1) / kLine;
        for (std::uintptr_t line = first; line <= last; ++line) {
            EXPECT_TRUE(lines.insert(line).second) << "two sinks share cache line " << line;
        }
    }
}

// The same through starts and closes: a closed task's sink is given back
// (the closed tasks' sinks are freed a batch at a time: the warm-up covers
// the first batches).
TEST_F(CountedPool, ClosedTasksGiveTheirSinksBack) {
    fake::FakeWaiter waiter;
    TaskRegistry registry;
    const std::string json = argumentsJson();
    auto cycle = [&] {
        TaskId id = 0;
        ASSERT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), 0);
        ASSERT_EQ(registry.closeTask(id), 0);
    };
    constexpr int kBatch = static_cast<int>(SinkPool::kRetiredBatch);
    for (int i = 0; i < 2 * kBatch + 100; ++i) {
        cycle();
    }
    const std::size_t warm = counting.held();
    for (int i = 0; i < 4 * kBatch + 1000; ++i) {
        cycle();
    }
    EXPECT_EQ(counting.held(), warm);
}

// Teardown gives the pool's memory back, every byte.
TEST_F(CountedPool, TeardownGivesThePoolsMemoryBack) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = std::deque<double>(3, 10.0);
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId id = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), 0);
    }
    ASSERT_EQ(registry.closeTask(id), 0);
    EXPECT_GT(counting.held(), 0u);
    registry.tearDown();
    EXPECT_EQ(counting.held(), 0u);
}

}  // namespace
