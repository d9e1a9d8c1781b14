// fork() while tasks run: the child inherits no task (the parent's ids are
// unknown there and never issued again), takes no lock another thread held
// at the fork, and exits at once; the parent goes on unaffected. Each child
// reports by its exit status, which the parent waits for with a time limit.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Fixture.h"
#include "api/ForkHandlers.h"
#include "api/TaskRegistry.h"
#include "support/Detached.h"
#include "support/ForkedChild.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using namespace std::chrono_literals;

bool inForkedChild = false;

}  // namespace

// A forked child's heap still holds what the parent's other threads had on
// their stacks; those threads are gone, so it would read as leaked.
extern "C" int __lsan_is_turned_off() { return inForkedChild ? 1 : 0; }
// These children start threads although their parent had several.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }

namespace {

using testfork::waitForChild;

// Runs `checks` in a forked child, which ends with their result through
// `end` (std::exit: static destructors and the library's teardown run).
template <typename Checks>
int inChild(Checks checks, void (*end)(int) = &std::exit) {
    const pid_t child = fork();
    if (child == 0) {
        inForkedChild = true;
        end(checks());
    }
    return child < 0 ? -3 : waitForChild(child);
}

class Fork : public FakesTest {
protected:
    const std::string json = argumentsJson();
};

// A task polling at the fork: unknown in the child, which starts and
// closes one of its own with the next id and exits; the parent's task goes
// on and closes as usual.
TEST_F(Fork, ChildInheritsNoRunningTaskAndExitsAtOnce) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = std::deque<double>(10, 10.0);
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    holding.awaitWaits(1);

    const int child = inChild([&] {
        double progress = -1;
        int code = 0;
        if (tessel_conv_getProgress_raw(id, &progress, &code) != TESSEL_E_FAILED ||
            code != TESSEL_E_FAILED || progress != -1) {
            return 10;
        }
        if (tessel_conv_close_raw(id) != TESSEL_E_FAILED) {
            return 11;
        }
        tessel_task_id own = 0;
        if (tessel_conv_raw(u"/in", u"/child", json.c_str(), &own) != TESSEL_OK) {
            return 12;
        }
        if (own != id + 1) {
            return 13;
        }
        return tessel_conv_close_raw(own) == TESSEL_OK ? 0 : 14;
    });
    EXPECT_EQ(child, 0) << "10-14: a check failed, -1: killed by a signal, -2: never ended";

    double progress = 0;
    int code = -1;
    EXPECT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_OK);
    EXPECT_EQ(progress, 10.0);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// Another thread holds the factory's mutex at the fork (its start waits in
// createFactoryConv): the child obtains the factory without waiting for it.
TEST_F(Fork, ChildTakesNoFactoryMutexThatAnotherThreadHeld) {
    auto registry = std::make_shared<tessel_duvu::TaskRegistry>();  // no factory yet
    installForkHandlers(*registry);
    script().holdOnce = "createFactoryConv";
    script().progress = {100};
    auto first = testdetached::runDetached([registry, json = json] {
        tessel_duvu::TaskId id = 0;
        return registry->startConversion(u"/in", u"/out", json.c_str(), &id) == TESSEL_OK ? id : 0;
    });
    fake::converter().awaitHeld();

    const int child = inChild(
        [&] {
            tessel_duvu::TaskId id = 0;
            if (registry->startConversion(u"/in", u"/child", json.c_str(), &id) != TESSEL_OK) {
                return 10;
            }
            return registry->closeTask(id) == TESSEL_OK ? 0 : 11;
        },
        &_exit);  // the local registry is not the library's: nothing to tear down
    installForkHandlers(tessel_duvu::taskRegistry());
    EXPECT_EQ(child, 0) << "10-11: a check failed, -1: killed by a signal, -2: never ended";

    fake::converter().releaseHeld();
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    const tessel_duvu::TaskId id = first.get();
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(registry->closeTask(id), TESSEL_OK);
}

}  // namespace
