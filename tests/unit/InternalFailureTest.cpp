// The library's own code failing, outside any converter call: out of memory,
// a wait that throws, a task table that cannot grow. Each entry point's
// barrier answers with its failure code and one level-3 message; a task whose
// worker fails reads as failed; a start that fails starts no worker.
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "Fixture.h"
#include "RecordingSink.h"
#include "TaskRegistryProbe.h"
#include "api/TaskRegistry.h"
#include "fakes/ThrowingWaiter.h"
#include "support/ResultCodes.h"
#include "tessel-duvu/tessel-duvu.h"
#include "worker/ConvertingThread.h"

namespace {

using namespace tessel_duvu;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::Contains;

void throwBadAlloc() { throw std::bad_alloc(); }
void throwRuntimeError() { throw std::runtime_error("the wait failed"); }
void throwInt() { throw 7; }

class InternalFailure : public FakesTest {};

struct BarrierCase {
    const char* name;
    void (*raise)();
    std::string message;  // after the entry point's name
};

void PrintTo(const BarrierCase& c, std::ostream* out) { *out << c.name; }

class UnitingBarrier : public InternalFailure, public ::testing::WithParamInterface<BarrierCase> {};

// The failure comes while polling, with a transcoder held: it is destroyed
// on the way out and the host gets uniting's own failure code.
TEST_P(UnitingBarrier, AnswersMinusNineWithALevelThreeMessage) {
    const BarrierCase& c = GetParam();
    fake::ThrowingWaiter failing(c.raise);
    script().progress = {50};
    EXPECT_EQ(tessel_uniteStreams(u"/first", u"/second", u"/out"), TESSEL_E_UNITE_FAILED);
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "--> tessel_uniteStreams");
    EXPECT_EQ(entries[1].text, "tessel_uniteStreams" + c.message);
    EXPECT_EQ(entries[1].level, 3);
    EXPECT_EQ(entries[1].line, 500);
    EXPECT_EQ(calls().back(), "destroyTranscoder");
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnitingBarrier,
    ::testing::Values(BarrierCase{"OutOfMemory", throwBadAlloc, " | out of memory"},
                      BarrierCase{"StandardException", throwRuntimeError, " | internal error: the wait failed"},
                      BarrierCase{"OtherException", throwInt, " | internal error: unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });

// A start whose entry cannot have room fails before its worker is made: the
// converter sees no transcoder made for it, and no id is used up.
TEST_F(InternalFailure, AStartWithoutRoomForItsEntryStartsNoWorker) {
    fake::FakeWaiter waiter;
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId id = 0;
    TaskRegistryProbe::blockGrowth(registry);
    EXPECT_ANY_THROW(registry.startConversion(u"/in", u"/out", json.c_str(), &id));
    TaskRegistryProbe::unblockGrowth(registry);
    EXPECT_EQ(id, 0u);
    EXPECT_THAT(calls(), ElementsAre("createFactoryConv", "setAcceleration(0)"));
    EXPECT_EQ(TaskRegistryProbe::entries(registry), 0u);

    ASSERT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(registry.closeTask(id), 0);
}

// The same through the entry point: its barrier answers 100006 with the
// level-3 message, and the next start goes on as usual.
TEST_F(InternalFailure, TheStartsBarrierAnswersFailedWithALevelThreeMessage) {
    fake::FakeWaiter waiter;
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    TaskRegistryProbe::blockGrowth(taskRegistry());
    const int result = tessel_conv_raw(u"/in", u"/out", json.c_str(), &id);
    TaskRegistryProbe::unblockGrowth(taskRegistry());
    EXPECT_EQ(result, TESSEL_E_FAILED);
    EXPECT_EQ(id, 0u);
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text.rfind("tessel_conv_raw | internal error: ", 0), 0u) << entries[0].text;
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].line, 500);
    EXPECT_THAT(calls(), Not(Contains(::testing::StartsWith("createTranscoder"))));

    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
}

// Out of memory in the job loop's own code (here: its wait between polls)
// ends the task as a failure without a code, never as a success; the
// transcoder it held is closed.
TEST_F(InternalFailure, AWorkerThatRunsOutOfMemoryReportsAFailure) {
    fake::ThrowingWaiter failing(throwBadAlloc);
    script().progress = {50};
    RecordingSink sink;
    {
        ConvertingThread worker(&sink, fake::converter().factory(), {{"/in", "/out"}}, VideoParams{},
                                AudioParams{}, currentWaiter());
        ASSERT_TRUE(worker.start());
    }
    EXPECT_THAT(sink.reports(), ElementsAre("progress(1,50)", "error(-9)", "finished"));
    EXPECT_EQ(calls().back(), "close");
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

TEST_F(InternalFailure, ATaskWhoseWorkerFailedReadsFailedWhenQueried) {
    fake::ThrowingWaiter failing(throwRuntimeError);
    script().progress = {50};
    TaskRegistry registry;
    const std::string json = argumentsJson();
    TaskId id = 0;
    ASSERT_EQ(registry.startConversion(u"/in", u"/out", json.c_str(), &id), 0);
    double progress = 0;
    int code = 0;
    do {
        ASSERT_EQ(registry.queryProgress(id, &progress, &code), 0);
        std::this_thread::yield();
    } while (progress != 100.0);
    EXPECT_EQ(code, kTaskFailedWithoutCode);
    EXPECT_EQ(registry.closeTask(id), 0);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

}  // namespace
