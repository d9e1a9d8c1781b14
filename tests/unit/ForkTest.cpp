// fork() while tasks run: the child inherits no task (the parent's ids are
// unknown there and never issued again), takes no lock another thread held
// at the fork, and exits at once; the parent goes on unaffected. Also the
// teardown cases that end a process: exit() on a worker's thread. Each child
// reports by its exit status, which the parent waits for with a time limit.
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <memory_resource>
#include <thread>

#include "Fixture.h"
#include "TaskRegistryProbe.h"
#include "WorkerCloses.h"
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

// The fork handlers serve `registry` for one test's scope, however the test
// leaves it; then the library's own registry again.
class ForkHandlersServe {
public:
    explicit ForkHandlersServe(tessel_duvu::TaskRegistry& registry) {
        installForkHandlers(registry);
    }
    ~ForkHandlersServe() { installForkHandlers(tessel_duvu::taskRegistry()); }
    ForkHandlersServe(const ForkHandlersServe&) = delete;
    ForkHandlersServe& operator=(const ForkHandlersServe&) = delete;
};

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

// A task closed on its worker's thread while that worker is still inside a
// converter call is set aside; a child forked meanwhile tears its table
// down and exits in time, never waiting for that worker (it does not exist
// there).
TEST_F(Fork, ChildsTeardownLeavesTheParentsSetAsideTasks) {
    fake::FakeWaiter waiter;
    auto registry = std::make_shared<tessel_duvu::TaskRegistry>();
    installForkHandlers(*registry);
    script().progress = std::deque<double>(10, 10.0);
    script().holdOnce = "close";  // the worker, cancelled, closing its transcoder
    // The worker closes its task once the start has returned (and so the
    // table knows the task), not while the start may still be entering it.
    auto started = std::make_shared<std::promise<void>>();
    {
        std::lock_guard<std::mutex> lock(fake::converter().mutex);
        script().reenter = [registry, known = started->get_future().share()](const std::string& call,
                                                                              const std::string&) {
            if (call == "getProgress") {
                known.wait();
                registry->closeTask(1);  // its own task; later ones are unknown
            }
        };
    }
    tessel_duvu::TaskId id = 0;
    const int result = registry->startConversion(u"/in", u"/out", json.c_str(), &id);
    started->set_value();
    ASSERT_EQ(result, TESSEL_OK);
    fake::converter().awaitHeld();
    ASSERT_TRUE(tessel_duvu::TaskRegistryProbe::anySetAside(*registry));

    const int child = inChild(
        [&] {
            registry->tearDown();
            return 0;
        },
        &_exit);
    installForkHandlers(tessel_duvu::taskRegistry());
    EXPECT_EQ(child, 0) << "-1: killed by a signal, -2: never ended";

    fake::converter().releaseHeld();
    {
        std::lock_guard<std::mutex> lock(fake::converter().mutex);
        script().reenter = nullptr;
    }
    registry->tearDown();
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// A task of the parent's set aside with its worker ended and its transcoder
// still held (its open failed) when the process forks: the child's host
// calls free the child's own tasks set aside, never the parent's, whose
// transcoder only the parent closes.
TEST_F(Fork, AChildFreesOnlyItsOwnTasksSetAside) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);  // workers poll until cancelled
    auto registry = std::make_shared<tessel_duvu::TaskRegistry>();
    const ForkHandlersServe handlers(*registry);
    auto closes = std::make_shared<testcloses::WorkerCloses>();
    const testcloses::Installed installed(closes, registry);
    script().openResults = {7};  // the next open made, whichever task makes it
    script().progress = std::deque<double>(1000, 10.0);
    closes->closing = {{"/closer", "/failed"}, {"/mine", "/mine"}};
    auto start = [&](const char16_t* source, const std::string& name) {
        tessel_duvu::TaskId id = 0;
        const int result = registry->startConversion(source, u"/out", json.c_str(), &id);
        closes->publish(name, id);
        return result == TESSEL_OK ? id : 0;
    };
    const tessel_duvu::TaskId failed = start(u"/failed", "/failed");
    ASSERT_NE(failed, 0u);
    // Its open has failed before the closer starts, whose worker would
    // otherwise race it to the failing open.
    ASSERT_TRUE(testcloses::eventually([&] {
        double progress = 0;
        int code = 0;
        return registry->queryProgress(failed, &progress, &code) == TESSEL_OK && code == 7;
    }));
    const tessel_duvu::TaskId closer = start(u"/closer", "/closer");
    ASSERT_NE(closer, 0u);
    // Forked once the closer waits between polls, outside the fake converter.
    holding.awaitWaits(1);
    ASSERT_TRUE(testcloses::eventually([&] {
        return tessel_duvu::TaskRegistryProbe::setAside(*registry) == 1 &&
               tessel_duvu::TaskRegistryProbe::setAsideEnded(*registry) == 1;
    }));
    ASSERT_EQ(fake::converter().liveTranscoders(), 2);

    const int child = inChild(
        [&] {
            if (start(u"/mine", "/mine") == 0) {
                return 10;
            }
            if (!testcloses::eventually([&] {
                    return tessel_duvu::TaskRegistryProbe::setAside(*registry) == 1 &&
                           tessel_duvu::TaskRegistryProbe::setAsideEnded(*registry) == 1;
                })) {
                return 11;
            }
            registry->closeTask(999);  // a host close: frees what has ended
            if (tessel_duvu::TaskRegistryProbe::setAside(*registry) != 0) {
                return 12;
            }
            // The parent's two transcoders, neither closed here.
            return fake::converter().liveTranscoders() == 2 ? 0 : 13;
        },
        &_exit);
    EXPECT_EQ(child, 0) << "10-12: a check failed, 13: the child closed a transcoder of the "
                           "parent's, -1: killed by a signal, -2: never ended";

    EXPECT_EQ(registry->closeTask(closer), TESSEL_OK);  // frees the failed task too
    EXPECT_EQ(tessel_duvu::TaskRegistryProbe::setAside(*registry), 0u);
    registry->tearDown();
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

// A converter that calls exit() from inside a call on a worker's thread:
// the library's teardown then runs on that thread, stops the tasks without
// waiting for any (the worker's own among them), and the process ends with
// the converter's status.
TEST_F(Fork, ExitInsideAConverterCallEndsTheProcessWithItsStatus) {
    fake::FakeWaiter waiter;
    script().progress = std::deque<double>(10, 10.0);
    const int child = inChild([&] {
        {
            std::lock_guard<std::mutex> lock(fake::converter().mutex);
            script().reenter = [](const std::string& call, const std::string&) {
                if (call == "getProgress") {
                    std::exit(5);
                }
            };
        }
        tessel_task_id id = 0;
        if (tessel_conv_raw(u"/in", u"/out", json.c_str(), &id) != TESSEL_OK) {
            return 10;
        }
        std::this_thread::sleep_for(60s);  // the worker ends the process first
        return 11;
    });
    EXPECT_EQ(child, 5) << "10-11: a check failed, -1: killed by a signal, -2: never ended";
}

// fork() from a signal handler: the handler's fork returns in both
// processes, which then go on with the step the signal interrupted.
pid_t forkedBySignal = -1;
extern "C" void forkOnSignal(int) { forkedBySignal = fork(); }

// Sends SIGUSR1, whose handler forks, to this thread (at once: raise()
// delivers it before returning).
void forkThroughSignal() {
    struct sigaction action {};
    action.sa_handler = &forkOnSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGUSR1, &action, &previous);
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);
}

// How a process forked by forkThroughSignal() went on: the child ends with
// `child()`'s status, the parent with `parent()`'s once the child is done
// (0, or 20 when the child failed).
template <typename Child, typename Parent>
int acrossSignalFork(Child child, Parent parent) {
    if (forkedBySignal == 0) {
        inForkedChild = true;
        _exit(child());
    }
    if (forkedBySignal < 0 || waitForChild(forkedBySignal) != 0) {
        return 20;
    }
    return parent();
}

// A registry of the test's own with the fork handlers on it, in a child of
// the test (a fork that waits for good ends there, not here); `scenario`
// gives the child's status.
template <typename Scenario>
int withForkingRegistry(Scenario scenario) {
    return inChild(
        [&] {
            tessel_duvu::TaskRegistry registry;
            installForkHandlers(registry);
            return scenario(registry);
        },
        &_exit);
}

// The signal comes while this thread holds the table (as in a query): the
// fork does not wait for it, the step goes on in both processes, and the
// child, once the step has ended, knows none of the parent's tasks.
TEST_F(Fork, ASignalHandlersForkOnTheThreadThatHoldsTheTableDoesNotWait) {
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = std::deque<double>(10, 10.0);
    const int status = withForkingRegistry([&](tessel_duvu::TaskRegistry& registry) {
        tessel_duvu::TaskId id = 0;
        if (registry.startConversion(u"/in", u"/out", json.c_str(), &id) != TESSEL_OK) {
            return 10;
        }
        // Forked once the worker waits between polls, not while it is inside
        // the fake converter, whose lock the child could then never take.
        holding.awaitWaits(1);
        // The step still holds the table after the fork, in both processes:
        // the handler gives back only what it took itself.
        bool stillHeld = false;
        tessel_duvu::TaskRegistryProbe::withTableHeld(registry, [&] {
            forkThroughSignal();
            stillHeld = tessel_duvu::TaskRegistryProbe::tableHeldHere(registry);
        });
        double progress = 0;
        int code = 0;
        return acrossSignalFork(
            [&] {
                if (!stillHeld) {
                    return 16;
                }
                tessel_duvu::TaskId own = 0;
                if (registry.queryProgress(id, &progress, &code) != TESSEL_E_FAILED) {
                    return 11;  // the parent's task is known
                }
                if (registry.startConversion(u"/in", u"/child", json.c_str(), &own) != TESSEL_OK ||
                    own != id + 1) {
                    return 12;
                }
                return registry.closeTask(own) == TESSEL_OK ? 0 : 13;
            },
            [&] {
                if (!stillHeld) {
                    return 17;
                }
                if (registry.queryProgress(id, &progress, &code) != TESSEL_OK) {
                    return 14;
                }
                return registry.closeTask(id) == TESSEL_OK ? 0 : 15;
            });
    });
    EXPECT_EQ(status, 0) << "10-17: a check failed (16, 17: the child's or the parent's step "
                            "no longer held the table), 20: the signal's child failed, "
                            "-1: killed by a signal, -2: never ended";
}

// The same inside the step of a start that takes room for its entry: the
// child takes over the room of the forking thread's own start (and only
// that), so once the start has given it back, the child's teardown ends.
TEST_F(Fork, ASignalHandlersForkInsideAStartsReservationKeepsThatStartsRoom) {
    fake::FakeWaiter waiter;
    const int status = withForkingRegistry([&](tessel_duvu::TaskRegistry& registry) {
        tessel_duvu::TaskRegistryProbe::reservingRoom(registry, &forkThroughSignal);
        auto ends = [&] {
            if (tessel_duvu::TaskRegistryProbe::reservations(registry) != 1) {
                return 10;
            }
            tessel_duvu::TaskRegistryProbe::releaseRoom(registry);
            registry.tearDown();  // waits while room is held
            return 0;
        };
        return acrossSignalFork(ends, ends);
    });
    EXPECT_EQ(status, 0) << "10: the room held is not the start's own, 20: the signal's child "
                            "failed, -1: killed by a signal, -2: never ended";
}

// fork() from a timer's signal, unless the last child is still to be waited
// for: the thread that takes the signal finds the child's pid here, 0 in
// the child.
volatile std::sig_atomic_t timerForked = -1;
extern "C" void forkOnTimer(int) {
    if (timerForked != -1) {
        return;
    }
    const int saved = errno;
    const pid_t forked = fork();
    timerForked = forked < 0 ? -1 : forked;
    errno = saved;
}

// A signal timer aimed at a thread that queries and takes the table in a
// loop, its handler forking: the signals land anywhere in the table's
// steps, in taking and giving back the lock too, so a fork that waited for
// a table the interrupted step holds would hang within a few hundred. None
// does; each child, once the interrupted step has ended, knows none of the
// parent's tasks and takes the table at once; the parent's task stays known.
TEST_F(Fork, ForksFromATimersSignalAnywhereInTheTablesStepsNeverWait) {
    constexpr int kForks = 400;
    fake::FakeWaiter holding(fake::FakeWaiter::Mode::Hold);
    script().progress = std::deque<double>(10, 10.0);
    const int status = withForkingRegistry([&](tessel_duvu::TaskRegistry& registry) {
        // Only this thread takes the timer's signal: the worker is made
        // with it blocked.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        tessel_duvu::TaskId id = 0;
        if (registry.startConversion(u"/in", u"/out", json.c_str(), &id) != TESSEL_OK) {
            return 10;
        }
        // Forked only while the worker waits between polls, outside the
        // fake converter, whose lock the child could never take.
        holding.awaitWaits(1);
        struct sigaction action {};
        action.sa_handler = &forkOnTimer;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGALRM, &action, nullptr);
        const itimerval every{{0, 150}, {0, 150}};
        setitimer(ITIMER_REAL, &every, nullptr);
        pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

        int result = 0;
        double progress = 0;
        int code = 0;
        for (int forks = 0; forks < kForks && result == 0;) {
            const int queried = registry.queryProgress(id, &progress, &code);
            tessel_duvu::TaskRegistryProbe::withTableHeld(registry, [] {});
            const pid_t forked = timerForked;
            if (forked == 0) {
                inForkedChild = true;
                if (registry.queryProgress(id, &progress, &code) != TESSEL_E_FAILED) {
                    _exit(12);
                }
                if (registry.closeTask(id) != TESSEL_E_FAILED) {
                    _exit(13);
                }
                _exit(tessel_duvu::TaskRegistryProbe::entries(registry) == 1 ? 0 : 14);
            }
            if (queried != TESSEL_OK) {
                result = 11;
            } else if (forked > 0) {
                const int child = waitForChild(forked);
                timerForked = -1;
                ++forks;
                if (child != 0) {
                    result = child < 0 ? 30 - child : child;  // 31: killed, 32: never ended
                }
            }
        }
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        const itimerval stopped{};
        setitimer(ITIMER_REAL, &stopped, nullptr);
        // A fork after the loop's last look: its child ends here.
        if (timerForked == 0) {
            _exit(0);
        }
        if (timerForked > 0) {
            waitForChild(timerForked);
        }
        timerForked = -1;
        if (result != 0) {
            return result;
        }
        return registry.closeTask(id) == TESSEL_OK ? 0 : 15;
    });
    EXPECT_EQ(status, 0) << "10-15: a check failed, 31: a child was killed by a signal, "
                            "32: a child never ended (its fork waited), -1: killed by a signal, "
                            "-2: never ended";
}

// The same while the thread holds the sinks' pool (a start making its sink):
// the start goes on in both processes and each gets its task.
TEST_F(Fork, ASignalHandlersForkOnTheThreadThatHoldsTheSinkPoolDoesNotWait) {
    // Once armed, forks through the signal when the pool next takes storage.
    class ForkingResource final : public std::pmr::memory_resource {
    public:
        void arm() { armed_ = true; }

    private:
        void* do_allocate(std::size_t bytes, std::size_t alignment) override {
            if (armed_) {
                armed_ = false;
                forkThroughSignal();
            }
            return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        }
        void do_deallocate(void* room, std::size_t bytes, std::size_t alignment) override {
            std::pmr::new_delete_resource()->deallocate(room, bytes, alignment);
        }
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
            return this == &other;
        }
        bool armed_ = false;
    };
    fake::FakeWaiter waiter;
    const int status = inChild(
        [&] {
            ForkingResource forking;
            std::pmr::set_default_resource(&forking);
            tessel_duvu::TaskRegistry registry;  // its pool draws on `forking`
            installForkHandlers(registry);
            forking.arm();
            tessel_duvu::TaskId id = 0;
            const bool started =
                registry.startConversion(u"/in", u"/out", json.c_str(), &id) == TESSEL_OK && id == 1;
            auto closes = [&] { return started && registry.closeTask(id) == TESSEL_OK ? 0 : 10; };
            return forkedBySignal < 0 ? 21 : acrossSignalFork(closes, closes);
        },
        &_exit);
    EXPECT_EQ(status, 0) << "10: a check failed, 20: the signal's child failed, 21: no fork, "
                            "-1: killed by a signal, -2: never ended";
}

}  // namespace
