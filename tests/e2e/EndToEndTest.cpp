// The library as a host uses it: the built shared object, the stand-in
// converter doing real file work, real threads and the real clock.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "support/ArgumentsDocument.h"
#include "support/Platform.h"
#include "support/TestFiles.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {


std::u16string wide(const std::string& utf8) { return testplatform::utf16(utf8); }

using testfiles::pattern;
using testfiles::readAll;
using testfiles::writeFile;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testplatform::makeScratchDir("tessel-duvu-e2e-");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testplatform::removeTree(dir); }

    // Polls until the task reads 100 and returns its error code.
    static int awaitEnd(tessel_task_id id) {
        double progress = 0;
        int code = 0;
        do {
            EXPECT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (progress != 100.0);
        return code;
    }

    std::string dir;
};

// The stand-in logging service's lines (standard error) while it lives, at
// the given level.
class LogCapture {
public:
    LogCapture(const std::string& path, const char* level) : path_(path) {
        hadLevel_ = testplatform::getEnv("PLINTH_LOG_LEVEL", previousLevel_);
        testplatform::setEnv("PLINTH_LOG_LEVEL", level);
        std::fflush(stderr);
#if defined(_WIN32)
        // The process's standard error handle, which the logging service
        // writes to.
        saved_ = GetStdHandle(STD_ERROR_HANDLE);
        const std::u16string wide = testplatform::utf16(path);
        file_ = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_WRITE,
                            FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, file_);
        capturing_ = true;
#else
        saved_ = dup(STDERR_FILENO);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        ::close(file);
        capturing_ = true;
#endif
    }
    ~LogCapture() { restore(); }

    // Everything written so far; capturing ends.
    std::string lines() {
        restore();
        return readAll(path_);
    }

private:
    void restore() {
        if (!capturing_) {
            return;
        }
        capturing_ = false;
#if defined(_WIN32)
        SetStdHandle(STD_ERROR_HANDLE, saved_);
        CloseHandle(file_);
#else
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
#endif
        if (hadLevel_) {
            testplatform::setEnv("PLINTH_LOG_LEVEL", previousLevel_.c_str());
        } else {
            testplatform::unsetEnv("PLINTH_LOG_LEVEL");
        }
    }
    std::string path_;
    std::string previousLevel_;
    bool hadLevel_ = false;
    bool capturing_ = false;
#if defined(_WIN32)
    HANDLE saved_ = nullptr;
    HANDLE file_ = nullptr;
#else
    int saved_ = -1;
#endif
};

// A task id crosses the interface as one 64-bit value, also where the
// calling convention splits it into two 32-bit words (i386): halves that
// differ show a swapped or truncated id in the answer's message.
TEST_F(EndToEnd, IdsAboveThirtyTwoBitsArriveWhole) {
    const struct {
        tessel_task_id id;
        const char* decimal;
    } cases[] = {
        {(tessel_task_id{1} << 32) + 1, "4294967297"},
        {(tessel_task_id{2} << 32) + 3, "8589934595"},
        {~tessel_task_id{0}, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimal);
        LogCapture capture(dir + "/log.txt", "3");
        double progress = -2.5;
        int code = 0;
        EXPECT_EQ(tessel_conv_getProgress_raw(c.id, &progress, &code), TESSEL_E_FAILED);
        EXPECT_EQ(code, TESSEL_E_FAILED);
        EXPECT_EQ(progress, -2.5);
        EXPECT_EQ(tessel_conv_close_raw(c.id), TESSEL_E_FAILED);
        const std::string id = std::string("taskID=") + c.decimal + " can't be found";
        EXPECT_EQ(capture.lines(),
                  "[tessel-duvu] E3 tessel-duvu:394 tessel_conv_getProgress_raw | " + id + "\n" +
                  "[tessel-duvu] E3 tessel-duvu:407 tessel_conv_close_raw | " + id + "\n");
    }
}

TEST_F(EndToEnd, ConvertsARealFile) {
    const std::string source = dir + "/in.bin";
    const std::string destination = dir + "/out.bin";
    const std::string bytes = pattern(300 * 1024, 7);
    writeFile(source, bytes);
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(wide(source).c_str(), wide(destination).c_str(), kArgumentsDocument, &id), 0);
    EXPECT_EQ(awaitEnd(id), 0);
    EXPECT_EQ(tessel_conv_close_raw(id), 0);
    EXPECT_EQ(readAll(destination), bytes);
}

// Names beyond ASCII and the Basic Multilingual Plane reach the converter
// as the very names the host gave, and bytes that a text mode would change
// (CR LF, Ctrl-Z, a lone LF, NUL) arrive as they were.
TEST_F(EndToEnd, ConvertsAFileWithANonAsciiNameByteForByte) {
    const std::string name = u8"caf\u00e9 \u6f22\u5b57 \U0001F3B5";
    const std::string source = dir + "/" + name + ".in";
    const std::string destination = dir + "/" + name + ".out";
    static const char head[] = "line one\r\nline two\r\n\x1a after Ctrl-Z\n\0 end\r";
    const std::string bytes = std::string(head, sizeof head - 1) + pattern(70 * 1024, 3) + "\r\n\x1a";
    writeFile(source, bytes);
    ASSERT_EQ(readAll(source), bytes);
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(wide(source).c_str(), wide(destination).c_str(), kArgumentsDocument, &id), 0);
    EXPECT_EQ(awaitEnd(id), 0);
    EXPECT_EQ(tessel_conv_close_raw(id), 0);
    EXPECT_EQ(readAll(destination), bytes);

    const std::string united = dir + "/" + name + ".united";
    EXPECT_EQ(tessel_uniteStreams(wide(source).c_str(), wide(destination).c_str(), wide(united).c_str()), 0);
    EXPECT_EQ(readAll(united), bytes + bytes);
}

// A converter whose calls throw C++ exceptions out of its own library: each
// is stopped at the call, answered as a failure, and the process goes on.
// (On x86 Windows this needs the GCC runtime shared by the modules.)
TEST_F(EndToEnd, ExceptionsThrownInTheConverterLibraryAreContained) {
    writeFile(dir + "/in.bin", pattern(10 * 1024, 4));
    const std::u16string in = wide(dir + "/in.bin");
    const std::u16string out = wide(dir + "/out.bin");
    const auto task = [&] {
        tessel_task_id id = 0;
        if (tessel_conv_raw(in.c_str(), out.c_str(), kArgumentsDocument, &id) != 0) {
            return 1;
        }
        const int code = awaitEnd(id);
        EXPECT_EQ(tessel_conv_close_raw(id), 0);
        return code;
    };
    const struct {
        const char* call;
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"saveFrameRaw", [] { return tessel_saveFrameRaw(0, 0, 0.0); }, TESSEL_E_FAILED},
        {"audioConvRaw", [&] { return tessel_audioConvRaw(in.c_str(), out.c_str(), 48000, 2); },
         TESSEL_E_FAILED},
        {"createFactoryConv", [&] { return tessel_uniteStreams(in.c_str(), in.c_str(), out.c_str()); },
         TESSEL_E_UNITE_NO_FACTORY},
        {"open", task, TESSEL_E_UNITE_FAILED},
        {"getProgress", task, TESSEL_E_UNITE_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        testplatform::setEnv("TESSEL_STANDIN_THROW_IN", c.call);
        EXPECT_EQ(c.run(), c.expected);
    }
    testplatform::unsetEnv("TESSEL_STANDIN_THROW_IN");
    EXPECT_EQ(task(), 0);
    EXPECT_EQ(readAll(dir + "/out.bin"), readAll(dir + "/in.bin"));
}

TEST_F(EndToEnd, MissingInputEndsTheTaskWithTheConverterCode) {
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(wide(dir + "/missing").c_str(), wide(dir + "/out").c_str(), kArgumentsDocument, &id),
              0);
    EXPECT_NE(awaitEnd(id), 0);
    EXPECT_EQ(tessel_conv_close_raw(id), 0);
}

TEST_F(EndToEnd, UnitesTwoFiles) {
    const std::string first = pattern(70 * 1024, 1);
    const std::string second = pattern(50 * 1024, 2);
    writeFile(dir + "/a", first);
    writeFile(dir + "/b", second);
    EXPECT_EQ(tessel_uniteStreams(wide(dir + "/a").c_str(), wide(dir + "/b").c_str(),
                                  wide(dir + "/ab").c_str()),
              0);
    EXPECT_EQ(readAll(dir + "/ab"), first + second);
}

}  // namespace
