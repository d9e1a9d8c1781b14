// The library's lifetime on Windows, loaded by name as a host loads it:
// its static destructors run under the loader lock, where nothing may be
// joined or waited for, so the first task pins the DLL. FreeLibrary then
// leaves it loaded with its tasks, and process exit abandons the tasks
// left open instead of joining them. This program does not link the
// library.
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/ArgumentsDocument.h"
#include "support/Detached.h"
#include "support/Platform.h"
#include "support/TestFiles.h"

namespace {

using Start = int (*)(const char16_t*, const char16_t*, const char*, uint64_t*);
using Query = int (*)(uint64_t, double*, int*);
using Close = int (*)(uint64_t);

constexpr const wchar_t kLibrary[] = L"tessel-duvu.dll";
// FreeLibrary and exit return at once or never; the limit only bounds a fault.
constexpr auto kPrompt = std::chrono::seconds(60);

// Threads of this process, by the Toolhelp snapshot.
int threadCount() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    }
    CloseHandle(snapshot);
    return count;
}

template <typename Function>
Function entry(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// A task that copies for a minute: still running whatever the test does.
class SlowTask : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testplatform::makeScratchDir("tessel-duvu-unload-");
        ASSERT_FALSE(dir_.empty());
        testfiles::writeFile(dir_ + "/slow.bin", std::string(64 * 1024, 'x'));
        testplatform::setEnv("TESSEL_STANDIN_CHUNK_BYTES", "1024");
        testplatform::setEnv("TESSEL_STANDIN_DELAY_MS", "1000");
    }
    void TearDown() override {
        testplatform::unsetEnv("TESSEL_STANDIN_CHUNK_BYTES");
        testplatform::unsetEnv("TESSEL_STANDIN_DELAY_MS");
        testplatform::removeTree(dir_);
    }

    // Starts the slow copy through `library`; its id, 0 when it did not start.
    uint64_t start(HMODULE library) {
        const auto startConversion = entry<Start>(library, "tessel_conv_raw");
        if (startConversion == nullptr) {
            return 0;
        }
        const std::u16string source = testplatform::utf16(dir_ + "/slow.bin");
        const std::u16string output = testplatform::utf16(dir_ + "/partial.bin");
        uint64_t id = 0;
        return startConversion(source.c_str(), output.c_str(), kArgumentsDocument, &id) == 0 ? id : 0;
    }

    std::string dir_;
};

// Before any task has started the DLL comes and goes as any other. (Runs
// first: a task started earlier in the same process has pinned it.)
TEST(Unload, WithoutATaskTheLibraryIsUnloaded) {
    if (GetModuleHandleW(kLibrary) != nullptr) {
        GTEST_SKIP() << "tessel-duvu.dll is already loaded in this process (pinned by a task)";
    }
    for (int round = 0; round < 3; ++round) {
        const HMODULE library = LoadLibraryW(kLibrary);
        ASSERT_NE(library, nullptr) << GetLastError();
        const auto query = entry<Query>(library, "tessel_conv_getProgress_raw");
        ASSERT_NE(query, nullptr);
        double progress = 0;
        int code = 0;
        EXPECT_EQ(query(1, &progress, &code), 100006);
        ASSERT_TRUE(FreeLibrary(library));
        EXPECT_EQ(GetModuleHandleW(kLibrary), nullptr) << "round " << round;
    }
}

// FreeLibrary with a task open returns at once and unloads nothing: the
// worker still runs the library's code, the task is still there to query
// and close, and closing it ends its threads.
TEST_F(SlowTask, FreeLibraryWithATaskOpenKeepsTheLibraryAndTheTask) {
    const int before = threadCount();
    const HMODULE library = LoadLibraryW(kLibrary);
    ASSERT_NE(library, nullptr) << GetLastError();
    const uint64_t id = start(library);
    ASSERT_NE(id, 0u);
    EXPECT_GT(threadCount(), before);

    auto freed = testdetached::runDetached([library] { return FreeLibrary(library) != 0; });
    ASSERT_EQ(freed.wait_for(kPrompt), std::future_status::ready) << "FreeLibrary did not return";
    EXPECT_TRUE(freed.get());
    EXPECT_EQ(GetModuleHandleW(kLibrary), library);

    const HMODULE again = LoadLibraryW(kLibrary);
    ASSERT_EQ(again, library);  // the same instance, with its task table
    double progress = -1;
    int code = -1;
    EXPECT_EQ(entry<Query>(again, "tessel_conv_getProgress_raw")(id, &progress, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_LT(progress, 100.0);
    EXPECT_EQ(entry<Close>(again, "tessel_conv_close_raw")(id), 0);
    EXPECT_EQ(threadCount(), before);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(GetModuleHandleW(kLibrary), library);  // pinned for good
}

// Ending the process with a task open: the exit neither waits for the task
// (a minute of copying) nor hangs on the loader lock, and reports the
// program's own status.
TEST_F(SlowTask, ExitWithATaskOpenEndsTheProcessPromptly) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            const HMODULE library = LoadLibraryW(kLibrary);
            if (library == nullptr || start(library) == 0) {
                std::_Exit(3);
            }
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            const HMODULE library = LoadLibraryW(kLibrary);
            if (library == nullptr || start(library) == 0 || !FreeLibrary(library)) {
                std::_Exit(3);
            }
            std::exit(8);
        },
        ::testing::ExitedWithCode(8), "");
    // Far less than the copy would take (64 s).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
