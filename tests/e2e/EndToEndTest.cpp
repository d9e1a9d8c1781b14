// The library as a host uses it: the built shared object, the stand-in
// converter doing real file work, real threads and the real clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ArgumentsDocument.h"
#include "support/TestFiles.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {


std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

using testfiles::pattern;
using testfiles::readAll;
using testfiles::writeFile;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessel-duvu-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Polls until the task reads 100 and returns its error code.
    static int awaitEnd(tessel_task_id id) {
        double progress = 0;
        int code = 0;
        do {
            EXPECT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), 0);
            usleep(1000);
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
        const char* previous = std::getenv("PLINTH_LOG_LEVEL");
        previousLevel_ = previous != nullptr ? previous : "";
        hadLevel_ = previous != nullptr;
        setenv("PLINTH_LOG_LEVEL", level, 1);
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~LogCapture() { restore(); }

    // Everything written so far; capturing ends.
    std::string lines() {
        restore();
        return readAll(path_);
    }

private:
    void restore() {
        if (saved_ < 0) {
            return;
        }
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        if (hadLevel_) {
            setenv("PLINTH_LOG_LEVEL", previousLevel_.c_str(), 1);
        } else {
            unsetenv("PLINTH_LOG_LEVEL");
        }
    }
    std::string path_;
    std::string previousLevel_;
    bool hadLevel_ = false;
    int saved_ = -1;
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
