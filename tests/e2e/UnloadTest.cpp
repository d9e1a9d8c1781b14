// The library's lifetime when a host loads it by path (dlopen) and lets it
// go (dlclose). Before any task has started it comes and goes as any other
// library. The first task pins it: dlclose runs the static destructors
// under the loader's lock, where joining a worker whose converter takes that
// lock (dlsym inside close(), as the stand-in does when asked) would wait
// for good. So dlclose with a task open unloads nothing; the task is still
// there to query and close, and exit() ends it. This program does not link
// the library. The cases that pin it run in children, each its own process.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/ArgumentsDocument.h"
#include "support/ForkedChild.h"
#include "support/TestFiles.h"

namespace {

using Start = int (*)(const char16_t*, const char16_t*, const char*, uint64_t*);
using Query = int (*)(uint64_t, double*, int*);
using Close = int (*)(uint64_t);

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

// Waits (up to a minute) until this process has `expected` threads: the
// kernel still lists a thread for a moment after pthread_join has returned.
bool awaitThreadCount(int expected) {
    for (int waited = 0; waited < 60000; ++waited) {
        if (threadCount() == expected) {
            return true;
        }
        usleep(1000);
    }
    return false;
}

// The number of threads once a thread started and joined here is gone: so
// that any runtime helper thread (a sanitizer's, say) exists before it is
// taken, and the joined thread is no longer counted.
int settledThreadCount() {
    long tid = 0;
    std::thread([&tid] { tid = syscall(SYS_gettid); }).join();
    const std::string listed = "/proc/self/task/" + std::to_string(tid);
    for (int waited = 0; waited < 60000 && access(listed.c_str(), F_OK) == 0; ++waited) {
        usleep(1000);
    }
    return threadCount();
}

template <typename Function>
Function entry(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

bool loaded() {
    void* const library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) {
        dlclose(library);
    }
    return library != nullptr;
}

// A copy slow enough to run for a minute whatever the test does, through a
// converter whose close() takes the dynamic loader's lock.
class SlowTask : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessel-duvu-unload-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        testfiles::writeFile(dir_ + "/slow.bin", std::string(64 * 1024, 'x'));
        setenv("TESSEL_STANDIN_CHUNK_BYTES", "1024", 1);
        setenv("TESSEL_STANDIN_DELAY_MS", "1000", 1);
        setenv("TESSEL_STANDIN_CLOSE_LOOKS_UP", "1", 1);
    }
    void TearDown() override {
        unsetenv("TESSEL_STANDIN_CHUNK_BYTES");
        unsetenv("TESSEL_STANDIN_DELAY_MS");
        unsetenv("TESSEL_STANDIN_CLOSE_LOOKS_UP");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Starts the slow copy through `library`: its id, 0 when it did not start.
    uint64_t start(void* library) {
        const auto startConversion = entry<Start>(library, "tessel_conv_raw");
        const std::string source = dir_ + "/slow.bin";
        const std::string output = dir_ + "/partial" + std::to_string(++outputs_) + ".bin";
        const std::u16string wideSource(source.begin(), source.end());
        const std::u16string wideOutput(output.begin(), output.end());
        uint64_t id = 0;
        return startConversion != nullptr &&
                       startConversion(wideSource.c_str(), wideOutput.c_str(), kArgumentsDocument,
                                       &id) == 0
                   ? id
                   : 0;
    }

    std::string dir_;
    int outputs_ = 0;
};

// Nothing started: dlclose unloads the library.
TEST(Unload, WithoutATaskTheLibraryIsUnloaded) {
    for (int round = 0; round < 2; ++round) {
        void* library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto close = entry<Close>(library, "tessel_conv_close_raw");
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close(1), 100006);  // the task table is made, then torn down
        ASSERT_EQ(dlclose(library), 0);
        EXPECT_FALSE(loaded()) << "round " << round;
    }
}

// dlclose with a task open returns at once and unloads nothing: the task
// still answers and closes (its worker ending through the converter's
// close), a later dlopen finds the same instance with ids continuing, and
// the library stays for good.
TEST_F(SlowTask, DlcloseWithATaskOpenKeepsTheLibraryAndTheTask) {
    const pid_t child = fork();
    if (child == 0) {
        const int before = settledThreadCount();
        void* library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        const uint64_t id = library != nullptr ? start(library) : 0;
        if (id != 1 || threadCount() <= before) {
            _exit(10);
        }
        const auto query = entry<Query>(library, "tessel_conv_getProgress_raw");
        const auto close = entry<Close>(library, "tessel_conv_close_raw");
        if (dlclose(library) != 0 || !loaded()) {
            _exit(11);
        }
        double progress = -1;
        int code = -1;
        if (query(id, &progress, &code) != 0 || code != 0 || progress >= 100.0) {
            _exit(12);
        }
        if (close(id) != 0 || !awaitThreadCount(before)) {
            _exit(13);
        }
        void* again = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        const uint64_t next = again != nullptr ? start(again) : 0;
        if (entry<Close>(again, "tessel_conv_close_raw") != close || next != id + 1 ||
            close(next) != 0) {
            _exit(14);
        }
        _exit(dlclose(again) == 0 && loaded() ? 0 : 15);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(testfork::waitForChild(child), 0)
        << "10-15: a check failed, -1: killed by a signal, -2: never ended (dlclose hung)";
}

// exit() with a task left open after dlclose: the teardown stops and joins
// it, outside the loader's lock, and the process exits with main's status.
TEST_F(SlowTask, ExitAfterDlcloseWithATaskOpenEndsTheProcess) {
    const pid_t child = fork();
    if (child == 0) {
        void* library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr || start(library) == 0 || dlclose(library) != 0) {
            _exit(10);
        }
        std::exit(7);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(testfork::waitForChild(child), 7) << "-1: killed by a signal, -2: never ended";
}

// The library's fork handlers go with it: a fork after the unload runs none
// (they would be code no longer mapped).
TEST(Unload, ForkAfterwardsRunsNoHandlerOfTheLibrary) {
    void* library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto close = entry<Close>(library, "tessel_conv_close_raw");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close(1), 100006);  // the task table, and its fork handlers, are made
    ASSERT_EQ(dlclose(library), 0);
    ASSERT_FALSE(loaded());

    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(testfork::waitForChild(child), 0);
}

}  // namespace
