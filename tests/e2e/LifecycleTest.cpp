// The edges of a host process's life, through the built library and the
// stand-in converter and logger: children forked while other threads call
// in, and exit() while other threads call in. A fault shows as a child that
// hangs (killed after a time limit), dies by a signal, or reports a wrong
// answer by its exit status. Each case runs many children; a correct library
// passes every run whatever the interleaving.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/ArgumentsDocument.h"
#include "support/Emulator.h"
#include "support/ForkedChild.h"
#include "support/TestFiles.h"
#include "tessel-duvu/tessel-duvu.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TESSEL_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSEL_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace {

using namespace std::chrono_literals;

bool inForkedChild = false;

// ThreadSanitizer makes every fork of a threaded process slow: fewer runs.
#ifdef TESSEL_TEST_THREAD_SANITIZER
constexpr int kRepeats = 8;
#else
constexpr int kRepeats = 30;
#endif

}  // namespace

// A forked child's heap still holds what the parent's other threads had on
// their stacks, and a child that exits while its threads call in leaves
// their allocations: neither is a leak of the library.
extern "C" int __lsan_is_turned_off() { return inForkedChild ? 1 : 0; }
// The children start threads although their parent had several.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }

namespace {

using testfork::waitForChild;

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Threads that start, query and close tasks, and query and close ids of
// other threads' tasks, until told to stop (or the process ends).
class Callers {
public:
    Callers(int count, const std::string& dir) {
        const std::string input = dir + "/in.bin";
        testfiles::writeFile(input, testfiles::pattern(4096, 1));
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, input, out = dir + "/out" + std::to_string(i) + ".bin"] {
                run(wide(input), wide(out));
            });
        }
    }
    ~Callers() { stop(); }

    // Waits until every thread has gone round `rounds` times.
    void awaitRounds(int rounds) {
        while (rounds_.load() < rounds * static_cast<int>(threads_.size())) {
            std::this_thread::sleep_for(1ms);
        }
    }
    void stop() {
        stopping_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    // The largest id any thread has seen issued.
    uint64_t largestId() const { return largestId_.load(); }
    int wrongAnswers() const { return wrongAnswers_.load(); }

private:
    void run(const std::u16string& input, const std::u16string& output) {
        while (!stopping_) {
            tessel_task_id id = 0;
            const int started = tessel_conv_raw(input.c_str(), output.c_str(), kArgumentsDocument, &id);
            if (started == TESSEL_OK) {
                uint64_t seen = largestId_.load();
                while (seen < id && !largestId_.compare_exchange_weak(seen, id)) {
                }
            }
            double progress = 0;
            int code = 0;
            for (uint64_t probe = id > 2 ? id - 2 : 1; probe <= id + 2; ++probe) {
                const int result = tessel_conv_getProgress_raw(probe, &progress, &code);
                wrongAnswers_ += result != TESSEL_OK && result != TESSEL_E_FAILED;
            }
            // Its own task and someone else's: either may have been closed
            // by another thread already.
            for (const uint64_t closing : {id, id > 1 ? id - 1 : 1}) {
                const int closed = tessel_conv_close_raw(closing);
                wrongAnswers_ += closed != TESSEL_OK && closed != TESSEL_E_FAILED;
            }
            ++rounds_;
        }
    }

    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> rounds_{0};
    std::atomic<uint64_t> largestId_{0};
    std::atomic<int> wrongAnswers_{0};
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessel-duvu-lifecycle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string dir;
};

// Children forked while four threads start, query and close: each child
// finds none of the parent's tasks, gets ids after the parent's, takes no
// lock that another thread held at the fork, and exits at once.
TEST_F(Lifecycle, ChildrenForkedWhileThreadsCallInInheritNoTaskAndExit) {
#ifdef TESSEL_TEST_ADDRESS_SANITIZER
    // clang 14's AddressSanitizer is not fork-safe itself: a child forked
    // while another thread was starting one cannot start a thread.
    GTEST_SKIP() << "the AddressSanitizer runtime cannot start threads in such a child";
#endif
    if (underQemuUser()) {
        // Its own threads' state is copied at the fork too, and such a
        // child of qemu-user can hang before running any code of ours.
        GTEST_SKIP() << "qemu-user cannot run a child forked while other threads run";
    }
    constexpr int kChildren = kRepeats;
    Callers callers(4, dir);
    callers.awaitRounds(5);
    const std::string input = dir + "/in.bin";
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            inForkedChild = true;
            const uint64_t parents = callers.largestId();
            int status = 0;
            double progress = 0;
            int code = 0;
            for (uint64_t id = parents > 3 ? parents - 3 : 1; id <= parents && status == 0; ++id) {
                if (tessel_conv_getProgress_raw(id, &progress, &code) != TESSEL_E_FAILED ||
                    tessel_conv_close_raw(id) != TESSEL_E_FAILED) {
                    status = 10;  // a parent's task is known
                }
            }
            tessel_task_id own = 0;
            const std::u16string out = wide(dir + "/child" + std::to_string(i) + ".bin");
            if (status == 0 && tessel_conv_raw(wide(input).c_str(), out.c_str(), kArgumentsDocument,
                                               &own) != TESSEL_OK) {
                status = 11;
            } else if (status == 0 && own <= parents) {
                status = 12;  // an id the parent handed out
            } else if (status == 0 && tessel_conv_close_raw(own) != TESSEL_OK) {
                status = 13;
            }
            std::exit(status);  // the library's teardown runs
        }
        ASSERT_GT(child, 0);
        EXPECT_EQ(waitForChild(child), 0)
            << "child " << i << " (10-13: a wrong answer, -1: a signal, -2: it hung)";
    }
    callers.stop();
    EXPECT_EQ(callers.wrongAnswers(), 0);
}

// exit() while six threads start, query and close: the calls that come
// during and after the library's teardown are answered, the process never
// crashes, and it exits with the status main gave.
TEST_F(Lifecycle, ExitWhileThreadsCallInEndsTheProcessCleanly) {
    constexpr int kRuns = kRepeats;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = fork();
        if (child == 0) {
            inForkedChild = true;
            Callers* callers = new Callers(6, dir);  // still calling while main exits
            callers->awaitRounds(3);
            std::exit(0);
        }
        ASSERT_GT(child, 0);
        EXPECT_EQ(waitForChild(child), 0) << "run " << run << " (-1: a signal, -2: it hung)";
    }
}

}  // namespace
