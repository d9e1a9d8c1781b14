// Threads ended by a forced unwind inside the library: a host thread
// cancelled (pthread_cancel) or ended by pthread_exit inside an entry point,
// and a converter that ends the worker's thread. The unwind must pass every
// catch-all (a swallowed one ends the process: "exception not rethrown"),
// and what the library held on the way is given back: the logger's
// references, the uniting transcoder, the factory's mutex, a task's worker.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Fixture.h"
#include "ThreadWaits.h"
#include "api/TaskRegistry.h"
#include "support/Detached.h"
#include "fakes/ThrowingWaiter.h"
#include "support/ForkedChild.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using namespace std::chrono_literals;
using Ending = fake::ThrowScript::Ending;

constexpr auto kPatience = 10s;

// How a host thread ended.
enum class Outcome { Returned, Unwound };

// Runs `body` on a thread of its own and tells how that thread ended: by
// returning, or by a cancel or pthread_exit. `started` runs on the calling
// thread once the thread exists, before it is joined.
Outcome runHost(std::function<void()> body,
                const std::function<void(pthread_t)>& started = [](pthread_t) {}) {
    static int returned;
    struct Call {
        static void* run(void* argument) {
            (*static_cast<std::function<void()>*>(argument))();
            return &returned;
        }
    };
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, nullptr, &Call::run, &body), 0);
    started(thread);
    void* result = nullptr;
    EXPECT_EQ(pthread_join(thread, &result), 0);
    return result == &returned ? Outcome::Returned : Outcome::Unwound;
}

// An entry point called on a host thread, and the foreign call inside it
// that ends the thread.
struct HostCase {
    const char* name;
    std::function<void(fake::ConverterScript&)> arrange;
    std::function<void()> call;
    const char* endingAt;
    Ending ending;
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

const std::string kJson = argumentsJson();

void startTask() {
    tessel_task_id id = 0;
    tessel_conv_raw(u"/in", u"/out", kJson.c_str(), &id);
}
void startWithoutId() { tessel_conv_raw(u"/in", u"/out", kJson.c_str(), nullptr); }
void queryUnknown() {
    double progress = 0;
    int code = 0;
    tessel_conv_getProgress_raw(77, &progress, &code);
}
void closeUnknown() { tessel_conv_close_raw(77); }
void unite() { tessel_uniteStreams(u"/a", u"/b", u"/c"); }
void nothing(fake::ConverterScript&) {}

const HostCase kHostCases[] = {
    {"StartInSetAcceleration", nothing, startTask, "setAcceleration", Ending::Exit},
    {"StartInItsLogger", nothing, startWithoutId, "createLogger", Ending::Cancel},
    {"QueryInItsLogger", nothing, queryUnknown, "getLevel", Ending::Cancel},
    {"CloseInItsLogger", nothing, closeUnknown, "addRef", Ending::Exit},
    {"UniteInGetProgress", [](fake::ConverterScript& s) { s.progress = {10, 100}; }, unite,
     "getProgress", Ending::Cancel},
    {"UniteInSave", nothing, unite, "save", Ending::Exit},
    {"UniteInOpen", nothing, unite, "open", Ending::Cancel},
    {"UniteInItsEntryTrace", nothing, unite, "getLevel", Ending::Exit},
    {"UniteInGetErrorCode", [](fake::ConverterScript& s) { s.progress = {-1}; }, unite,
     "getErrorCode", Ending::Cancel},
    {"SaveFrame", nothing, [] { tessel_saveFrameRaw(1, 2, 3.0); }, "saveFrameRaw", Ending::Cancel},
    {"AudioConv", nothing, [] { tessel_audioConvRaw(u"/a", u"/b", 48000, 2); }, "audioConvRaw",
     Ending::Exit},
};

class ForcedUnwindOnHost : public FakesTest, public ::testing::WithParamInterface<HostCase> {
protected:
    fake::FakeWaiter waiter;
};

tessel_task_id startAndClose() {
    tessel_task_id id = 0;
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", kJson.c_str(), &id), TESSEL_OK);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
    return id;
}

// The thread ends inside the entry point, the process goes on, and nothing
// the call held stays held: the logger's references are all back (checked
// after every test), no transcoder is left, and a start ended halfway used
// no id.
TEST_P(ForcedUnwindOnHost, EndsTheThreadAndReleasesWhatTheCallHeld) {
    const HostCase& c = GetParam();
    script().progress = {100};
    const tessel_task_id before = startAndClose();
    c.arrange(script());
    fake::throws().endThreadAt(c.endingAt, c.ending);

    EXPECT_EQ(runHost(c.call), Outcome::Unwound);

    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
    script().progress = {100};
    EXPECT_EQ(startAndClose(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(EachEntryPoint, ForcedUnwindOnHost, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ForcedUnwind : public FakesTest {
protected:
    fake::FakeWaiter waiter;
};

// A start cancelled while it obtains the converter's factory gives back the
// factory's mutex: the next start obtains the factory and runs.
TEST_F(ForcedUnwind, StartCancelledInsideCreateFactoryConvLeavesTheFactoryFree) {
    // One that has no factory yet, shared with a start that might hang.
    auto registry = std::make_shared<tessel_duvu::TaskRegistry>();
    fake::throws().endThreadAt("createFactoryConv", Ending::Cancel);
    EXPECT_EQ(runHost([&] {
                  tessel_duvu::TaskId id = 0;
                  registry->startConversion(u"/in", u"/out", kJson.c_str(), &id);
              }),
              Outcome::Unwound);

    script().progress = {100};
    auto starting = testdetached::runDetached([registry] {
        tessel_duvu::TaskId id = 0;
        return registry->startConversion(u"/in", u"/out", kJson.c_str(), &id) == TESSEL_OK ? id : 0;
    });
    ASSERT_EQ(starting.wait_for(kPatience), std::future_status::ready) << "the factory stays held";
    const tessel_duvu::TaskId id = starting.get();
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(registry->closeTask(id), TESSEL_OK);
    EXPECT_EQ(fake::converter().factoryRequests(), 1);
}

// A host thread cancelled from outside while uniting waits inside the
// converter: the transcoder is destroyed on the way out.
TEST_F(ForcedUnwind, HostCancelledWhileUnitingWaitsInTheConverter) {
    script().holdOnce = "save";
    const Outcome outcome = runHost(unite, [](pthread_t host) {
        fake::converter().awaitHeld();
        pthread_cancel(host);
    });
    EXPECT_EQ(outcome, Outcome::Unwound);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
    EXPECT_EQ(calls().back(), "destroyTranscoder");
}

// A host thread cancelled while its close waits for the worker: the close
// still ends with the worker joined and the task forgotten, and the cancel
// acts at the thread's next cancellation point.
TEST_F(ForcedUnwind, HostCancelledWhileClosingFinishesTheCloseFirst) {
    script().holdOnce = "save";
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", kJson.c_str(), &id), TESSEL_OK);
    fake::converter().awaitHeld();

    auto closed = std::make_shared<std::promise<int>>();
    auto result = closed->get_future();
    const Outcome outcome = runHost(
        [&, closed] {
            closed->set_value(tessel_conv_close_raw(id));
            pthread_testcancel();
        },
        [](pthread_t host) {
            pthread_cancel(host);  // before or while the close waits
            fake::converter().releaseHeld();
        });
    EXPECT_EQ(outcome, Outcome::Unwound);
    ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(result.get(), TESSEL_OK);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_E_FAILED);
}

// The converter ends the worker's thread from each call the worker makes:
// the task reads ended with -9, and its close returns at once, closing a
// transcoder still held.
struct WorkerCase {
    const char* endingAt;
    Ending ending;
};

class ForcedUnwindOnWorker : public ForcedUnwind, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(ForcedUnwindOnWorker, FailsTheTaskAndItsCloseStillReturns) {
    script().progress = {10, 10, 10};
    fake::throws().endThreadAt(GetParam().endingAt, GetParam().ending);
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", kJson.c_str(), &id), TESSEL_OK);

    double progress = 0;
    int code = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (tessel_conv_getProgress_raw(id, &progress, &code) == TESSEL_OK && progress < 100.0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(progress, 100.0);
    EXPECT_EQ(code, -9);
    auto closing = testdetached::runDetached([id] { return tessel_conv_close_raw(id); });
    ASSERT_EQ(closing.wait_for(kPatience), std::future_status::ready) << "the close waits for good";
    EXPECT_EQ(closing.get(), TESSEL_OK);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachWorkerCall, ForcedUnwindOnWorker,
    ::testing::Values(WorkerCase{"createTranscoder", Ending::Exit}, WorkerCase{"open", Ending::Cancel},
                      WorkerCase{"save", Ending::Exit}, WorkerCase{"getProgress", Ending::Exit},
                      WorkerCase{"getProgress", Ending::Cancel}),
    [](const auto& info) {
        return std::string(info.param.endingAt) +
               (info.param.ending == Ending::Exit ? "Exit" : "Cancel");
    });

// A cancel that comes while a call holds cancellation off (a close waiting
// for its worker, uniting destroying its transcoder on the way out of a
// failure) acts only once the call is done: never the moment a destructor
// lets cancellation act again, which would end the process. The same for a
// host thread whose cancellation is asynchronous: inside the call it is
// deferred. Each case runs in a child of the test, whose status tells.
struct HeldOffCase {
    const char* name;
    const char* heldAt;  // the converter call held while the cancel comes
    bool closing;        // closes a polling task; else unites, its wait failing
    bool asynchronous;   // the host thread's cancellation type
};

void PrintTo(const HeldOffCase& c, std::ostream* out) { *out << c.name; }

class CancelHeldOff : public FakesTest, public ::testing::WithParamInterface<HeldOffCase> {};

TEST_P(CancelHeldOff, ActsOnlyOnceTheCallIsDone) {
    const HeldOffCase& c = GetParam();
    // A task polls until its close; uniting fails at its first pause.
    fake::FakeWaiter polling(fake::FakeWaiter::Mode::Hold);
    fake::ThrowingWaiter failing([] { throw std::bad_alloc(); });
    tessel_duvu::setWaiter(c.closing ? static_cast<tessel_duvu::Waiter*>(&polling) : &failing);
    script().progress = std::deque<double>(10, 10.0);
    const pid_t child = fork();
    if (child == 0) {
        tessel_task_id id = 0;
        if (c.closing && tessel_conv_raw(u"/in", u"/out", kJson.c_str(), &id) != TESSEL_OK) {
            _exit(10);
        }
        script().holdOnce = c.heldAt;
        std::atomic<long> hostTid{0};
        std::atomic<int> returned{-1};
        const Outcome outcome = runHost(
            [&] {
                hostTid = static_cast<long>(syscall(SYS_gettid));
                if (c.asynchronous) {
                    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
                }
                returned = c.closing ? tessel_conv_close_raw(id)
                                     : tessel_uniteStreams(u"/a", u"/b", u"/c");
                pthread_testcancel();
            },
            [&](pthread_t host) {
                fake::converter().awaitHeld();
                // A close waits for its worker, which is held in the converter.
                const auto deadline = std::chrono::steady_clock::now() + kPatience;
                while (c.closing && !threadwaits::sleeps(hostTid) && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(1ms);
                }
                pthread_cancel(host);
                fake::converter().releaseHeld();
            });
        if (outcome != Outcome::Unwound) {
            _exit(11);
        }
        // Deferred, the call returns its result; asynchronous, the cancel
        // acts as it returns.
        const int expected = c.asynchronous ? -1 : c.closing ? TESSEL_OK : TESSEL_E_UNITE_FAILED;
        if (returned != expected) {
            _exit(12);
        }
        if (fake::converter().liveTranscoders() != 0) {
            _exit(13);
        }
        _exit(c.closing && tessel_conv_close_raw(id) != TESSEL_E_FAILED ? 14 : 0);
    }
    tessel_duvu::setWaiter(nullptr);
    ASSERT_GT(child, 0);
    EXPECT_EQ(testfork::waitForChild(child), 0)
        << "10-14: a check failed, -1: killed by a signal (the process ended), -2: never ended";
}

INSTANTIATE_TEST_SUITE_P(
    EachHold, CancelHeldOff,
    ::testing::Values(HeldOffCase{"AsynchronousInACloseWaitingForItsWorker", "close", true, true},
                      HeldOffCase{"AsynchronousInUnitingsTranscoderEnd", "destroyTranscoder", false, true},
                      HeldOffCase{"DeferredInUnitingsTranscoderEnd", "destroyTranscoder", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each entry point on a host thread whose cancellation is asynchronous,
// cancelled from inside the logging service's write (which runs with
// cancellation held off, in the message's destructor): the cancel acts as
// the call returns, never in that destructor. Each case in a child.
struct AsyncLogCase {
    const char* name;
    std::function<void()> call;  // one that logs a message
};

void PrintTo(const AsyncLogCase& c, std::ostream* out) { *out << c.name; }

class AsyncCancelInALogMessage : public FakesTest,
                                 public ::testing::WithParamInterface<AsyncLogCase> {};

TEST_P(AsyncCancelInALogMessage, ActsAsTheCallReturns) {
    const pid_t child = fork();
    if (child == 0) {
        fake::throws().endThreadAt("write", Ending::Cancel);
        std::atomic<bool> returned{false};
        const Outcome outcome = runHost([&] {
            pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
            GetParam().call();
            returned = true;
        });
        _exit(outcome == Outcome::Unwound && !returned ? 0 : 10);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(testfork::waitForChild(child), 0)
        << "10: the call was not ended as it returned, -1: killed by a signal (the process "
           "ended), -2: never ended";
}

INSTANTIATE_TEST_SUITE_P(
    EachEntryPoint, AsyncCancelInALogMessage,
    ::testing::Values(AsyncLogCase{"Start", startWithoutId}, AsyncLogCase{"Query", queryUnknown},
                      AsyncLogCase{"Close", closeUnknown},
                      AsyncLogCase{"Unite", [] { tessel_uniteStreams(nullptr, u"/b", u"/c"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
