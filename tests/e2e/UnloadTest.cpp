// Unloading the library with a task left open: the library stops and joins
// the worker (and the converter's own thread with it) before its code goes
// away. This program does not link the library; it loads it by path.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/ArgumentsDocument.h"

namespace {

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

TEST(Unload, StopsTasksLeftOpen) {
    char pattern[] = "/tmp/tessel-duvu-unload-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string source = dir + "/slow.bin";
    std::ofstream(source, std::ios::binary) << std::string(64 * 1024, 'x');
    // Slow enough that the copy is still running when the library goes.
    setenv("TESSEL_STANDIN_CHUNK_BYTES", "1024", 1);
    setenv("TESSEL_STANDIN_DELAY_MS", "1000", 1);
    // A thread started and joined first lets any runtime helper thread
    // (a sanitizer's, say) exist before the count is taken.
    std::thread([] {}).join();
    const int before = threadCount();

    void* library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Start = int (*)(const char16_t*, const char16_t*, const char*, uint64_t*);
    auto start = reinterpret_cast<Start>(dlsym(library, "tessel_conv_raw"));
    ASSERT_NE(start, nullptr);
    const std::u16string wideSource(source.begin(), source.end());
    const std::string out = dir + "/partial.bin";
    const std::u16string wideOut(out.begin(), out.end());
    uint64_t id = 0;
    ASSERT_EQ(start(wideSource.c_str(), wideOut.c_str(), kArgumentsDocument, &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_GT(threadCount(), before);
    ASSERT_EQ(dlclose(library), 0);

    EXPECT_EQ(threadCount(), before);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The library's fork handlers go with it: a fork after the unload runs none
// (they would be code no longer mapped).
TEST(Unload, ForkAfterwardsRunsNoHandlerOfTheLibrary) {
    void* library = dlopen(TESSEL_DUVU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Close = int (*)(uint64_t);
    auto close = reinterpret_cast<Close>(dlsym(library, "tessel_conv_close_raw"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close(1), 100006);  // the task table, and its fork handlers, are made
    ASSERT_EQ(dlclose(library), 0);

    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
