// A converter that closes tasks from inside its own calls, on the worker's
// thread: its own task, another task whose worker is busy, or two converters
// closing each other's task. Such a close never waits for a worker: it
// answers at once, the id is unknown from then on, the task is cancelled,
// and its worker and transcoder are freed only once the worker has ended.
// A fault here shows as a hang (bounded by the timeouts below), a freed
// worker written afterwards (ASan) or a transcoder closed twice.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Fixture.h"
#include "TaskRegistryProbe.h"
#include "WorkerCloses.h"
#include "api/TaskRegistry.h"
#include "support/Detached.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using testcloses::eventually;
using testcloses::kPatience;

// Whether `count` transcoders have been closed and none is left open.
bool closedAll(long count) {
    const auto recorded = fake::converter().calls();
    return std::count(recorded.begin(), recorded.end(), "close") == count &&
           fake::converter().liveTranscoders() == 0;
}

long countOf(const std::string& prefix) {
    const auto recorded = fake::converter().calls();
    return std::count_if(recorded.begin(), recorded.end(), [&](const std::string& call) {
        return call.compare(0, prefix.size(), prefix) == 0;
    });
}

bool anySetAside() { return tessel_duvu::TaskRegistryProbe::anySetAside(tessel_duvu::taskRegistry()); }

bool known(tessel_task_id id) {
    double progress = 0;
    int code = 0;
    return tessel_conv_getProgress_raw(id, &progress, &code) == TESSEL_OK;
}

// What the converter's callback needs. Shared with it, so a worker that a
// fault leaves behind never touches a finished test's stack.
struct Reentry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, tessel_task_id> ids;  // by source path
    std::map<std::string, int> closeResults;    // by the source whose call closed
    int arrived = 0;

    void publish(const std::string& source, tessel_task_id id) {
        std::lock_guard<std::mutex> lock(mutex);
        ids[source] = id;
        changed.notify_all();
    }
    // The id of the task converting `source`, once the start has returned.
    tessel_task_id idOf(const std::string& source) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kPatience, [&] { return ids.count(source) != 0; });
        return ids.count(source) != 0 ? ids[source] : 0;
    }
    // Holds each caller until `count` callers are inside their calls at once.
    bool meet(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
        return changed.wait_for(lock, kPatience, [&] { return arrived >= count; });
    }
    bool closed(const std::string& source) {
        std::lock_guard<std::mutex> lock(mutex);
        return closeResults.count(source) != 0;
    }
    void noteClose(const std::string& source, int result) {
        std::lock_guard<std::mutex> lock(mutex);
        closeResults[source] = result;
        changed.notify_all();
    }
    std::optional<int> closeResultOf(const std::string& source) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kPatience, [&] { return closeResults.count(source) != 0; });
        const auto found = closeResults.find(source);
        return found != closeResults.end() ? std::optional<int>(found->second) : std::nullopt;
    }
};

class ReentrantClose : public FakesTest {
protected:
    void SetUp() override {
        FakesTest::SetUp();
        script().progress = std::deque<double>(1000, 10.0);  // runs until cancelled
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(fake::converter().mutex);
            script().reenter = nullptr;
        }
        FakesTest::TearDown();
    }

    void onReentry(std::function<void(const std::string&, const std::string&)> reenter) {
        std::lock_guard<std::mutex> lock(fake::converter().mutex);
        script().reenter = std::move(reenter);
    }

    tessel_task_id start(const char16_t* source) {
        tessel_task_id id = 0;
        EXPECT_EQ(tessel_conv_raw(source, u"/out", json_.c_str(), &id), TESSEL_OK);
        return id;
    }

    std::shared_ptr<Reentry> reentry = std::make_shared<Reentry>();
    fake::FakeWaiter waiter;  // polls pass no time

private:
    const std::string json_ = argumentsJson();
};

class ClosingItsOwnTask : public ReentrantClose, public ::testing::WithParamInterface<const char*> {};

// The worker's own task, closed from each converter call that a worker makes
// with a callback: the close answers 0 at once, the task is unknown from
// then on, and the worker goes on to close its transcoder exactly once and
// end.
TEST_P(ClosingItsOwnTask, AnswersAtOnceAndTheWorkerEndsOnItsOwn) {
    const std::string during = GetParam();
    auto shared = reentry;
    onReentry([shared, during](const std::string& call, const std::string& source) {
        if (call == during && source == "/own" && !shared->closed(source)) {
            shared->noteClose(source, tessel_conv_close_raw(shared->idOf(source)));
        }
    });
    const tessel_task_id id = start(u"/own");
    reentry->publish("/own", id);

    EXPECT_EQ(reentry->closeResultOf("/own"), TESSEL_OK);
    EXPECT_FALSE(known(id));
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_E_FAILED);
    // The worker closes its transcoder once and stops: the close cancelled
    // it, so it polls no more (a thousand polls are scripted).
    ASSERT_TRUE(eventually([] { return closedAll(1); }));
    EXPECT_LE(countOf("getProgress"), 1);
    // A host thread's next start frees the task once its worker has ended,
    // and the ids go on.
    script().progress = {100};
    const tessel_task_id next = start(u"/next");
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(tessel_conv_close_raw(next), TESSEL_OK);
}

INSTANTIATE_TEST_SUITE_P(EachCall, ClosingItsOwnTask,
                         ::testing::Values("createTranscoder", "open", "save", "getProgress"));

// Two converters, each closing the other's task from inside its own call
// while the other is inside a call too: neither waits for the other.
TEST_F(ReentrantClose, TwoWorkersClosingEachOthersTaskNeverWaitForEachOther) {
    auto shared = reentry;
    onReentry([shared](const std::string& call, const std::string& source) {
        if (call != "getProgress" || shared->closed(source)) {
            return;
        }
        const std::string other = source == "/a" ? "/b" : "/a";
        const tessel_task_id otherId = shared->idOf(other);
        if (shared->meet(2)) {
            shared->noteClose(source, tessel_conv_close_raw(otherId));
        }
    });
    const tessel_task_id a = start(u"/a");
    reentry->publish("/a", a);
    const tessel_task_id b = start(u"/b");
    reentry->publish("/b", b);

    EXPECT_EQ(reentry->closeResultOf("/a"), TESSEL_OK);
    EXPECT_EQ(reentry->closeResultOf("/b"), TESSEL_OK);
    EXPECT_FALSE(known(a));
    EXPECT_FALSE(known(b));
    EXPECT_TRUE(eventually([] { return closedAll(2); }));
}

// A third task, closed from inside another task's call while its own worker
// is held inside the converter: the close answers before that worker is let
// go, which then stops without polling.
TEST_F(ReentrantClose, ClosingAThirdTaskDoesNotWaitForItsWorker) {
    script().holdOnce = "save";
    const tessel_task_id third = start(u"/third");
    fake::converter().awaitHeld();

    auto shared = reentry;
    onReentry([shared](const std::string& call, const std::string& source) {
        if (call == "getProgress" && source == "/closer" && !shared->closed(source)) {
            shared->noteClose(source, tessel_conv_close_raw(shared->idOf("/third")));
        }
    });
    reentry->publish("/third", third);
    const tessel_task_id closer = start(u"/closer");

    EXPECT_EQ(reentry->closeResultOf("/closer"), TESSEL_OK);  // the third is still held
    EXPECT_FALSE(known(third));
    EXPECT_TRUE(known(closer));
    fake::converter().releaseHeld();
    EXPECT_EQ(tessel_conv_close_raw(closer), TESSEL_OK);
    // The third task's worker stops after save and closes its transcoder.
    EXPECT_TRUE(eventually([] { return closedAll(2); }));
}

// The own task closed inside getProgress is set aside until its worker has
// ended; a host thread's close (of any id) then frees it.
TEST_F(ReentrantClose, AHostCloseFreesTheTasksSetAside) {
    auto shared = reentry;
    onReentry([shared](const std::string& call, const std::string& source) {
        if (call == "getProgress" && !shared->closed(source)) {
            shared->noteClose(source, tessel_conv_close_raw(shared->idOf(source)));
        }
    });
    const tessel_task_id id = start(u"/own");
    reentry->publish("/own", id);
    ASSERT_EQ(reentry->closeResultOf("/own"), TESSEL_OK);
    ASSERT_TRUE(eventually([] { return closedAll(1); }));
    EXPECT_TRUE(anySetAside());
    // Each close frees what has ended by then; the worker ends just after
    // its transcoder's close.
    EXPECT_TRUE(eventually([id] {
        EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_E_FAILED);
        return !anySetAside();
    }));
}

// A set-aside task whose worker is still inside a converter call (closing
// its transcoder, held) is not waited for: a host thread's start returns.
TEST_F(ReentrantClose, AHostStartDoesNotWaitForASetAsideWorkerStillInACall) {
    auto shared = reentry;
    onReentry([shared](const std::string& call, const std::string& source) {
        if (call == "getProgress" && source == "/own" && !shared->closed(source)) {
            shared->noteClose(source, tessel_conv_close_raw(shared->idOf(source)));
        }
    });
    script().holdOnce = "close";
    const tessel_task_id id = start(u"/own");
    reentry->publish("/own", id);
    fake::converter().awaitHeld();
    ASSERT_TRUE(anySetAside());

    auto starting = testdetached::runDetached([json = argumentsJson()] {
        tessel_task_id next = 0;
        return tessel_conv_raw(u"/next", u"/out", json.c_str(), &next) == TESSEL_OK ? next : 0;
    });
    const bool returned = starting.wait_for(kPatience) == std::future_status::ready;
    fake::converter().releaseHeld();
    ASSERT_TRUE(returned) << "the start waited for the set-aside worker";
    const tessel_task_id next = starting.get();
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(tessel_conv_close_raw(next), TESSEL_OK);
    EXPECT_TRUE(eventually([] { return closedAll(2); }));
}

}  // namespace
