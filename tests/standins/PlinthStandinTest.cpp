// The stand-in logging service, through its export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "external/plinth/plinth.h"
#include "support/Platform.h"

namespace {

class PlinthStandin : public testing::Test {
protected:
    void SetUp() override {
        // A level inherited from the shell would change the default of 3 that the level test
        // starts from.
        testplatform::unsetEnv("PLINTH_LOG_LEVEL");
        ASSERT_EQ(createLogger(&logger_), 0);
        ASSERT_NE(logger_, nullptr);
    }
    void TearDown() override {
        testplatform::unsetEnv("PLINTH_LOG_LEVEL");
        // gtest runs TearDown even after a fatal failure in SetUp, so the logger may still be
        // null.
        if (logger_ != nullptr) {
            // A result of 0 means that the test left exactly the one reference SetUp obtained.
            EXPECT_EQ(logger_->release(), 0);
        }
    }
    ILogger* logger_ = nullptr;
};

TEST_F(PlinthStandin, LevelComesFromTheEnvironmentAtEachCall) {
    EXPECT_EQ(logger_->getLevel(), 3);
    // Surrounding spaces and a minus sign are accepted. Empty text, trailing letters, a fraction
    // and a number too big for an int all fall back to 3.
    const struct {
        const char* text;
        int level;
    } cases[] = {
        {"0", 0},   {"6", 6},   {"-2", -2}, {" 4", 4},         {"5 ", 5}, {"", 3},
        {"abc", 3}, {"7x", 3},  {"2.5", 3}, {"99999999999", 3},
    };
    for (const auto& c : cases) {
        testplatform::setEnv("PLINTH_LOG_LEVEL", c.text);
        EXPECT_EQ(logger_->getLevel(), c.level) << '"' << c.text << '"';
    }
    testplatform::unsetEnv("PLINTH_LOG_LEVEL");
    EXPECT_EQ(logger_->getLevel(), 3);
}

TEST_F(PlinthStandin, WriteGivesOneLineOnStandardError) {
    // The line is "[module] letter level file:line text". A null module or file prints as "-", and
    // a newline inside the text becomes a space, so one call stays one line.
    const struct {
        int level;
        const char* module;
        const char* text;
        const char* file;
        int line;
        const char* expected;
    } cases[] = {
        {3, "tessel-duvu", "tessel_conv_raw | args is null", "tessel-duvu", 154,
         "[tessel-duvu] E3 tessel-duvu:154 tessel_conv_raw | args is null\n"},
        {6, nullptr, "--> tessel_uniteStreams", "tessel-duvu", 23,
         "[-] T6 tessel-duvu:23 --> tessel_uniteStreams\n"},
        {9, "m", "two\nlines", nullptr, 1, "[m] D9 -:1 two lines\n"},
        {-1, "m", "", "f.cpp", 0, "[m] F-1 f.cpp:0 \n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        logger_->write(c.level, c.module, c.text, c.file, c.line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST_F(PlinthStandin, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    const std::string text(300, 'x');
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it; the other captures outlive the
        // threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                logger_->write(3, "m", text.c_str(), "f", t);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::istringstream captured(testing::internal::GetCapturedStderr());
    int lines = 0;
    for (std::string line; std::getline(captured, line); ++lines) {
        // The 9-character prefix, one digit for the thread and a space make 11 characters before
        // the 300 of text, so a whole line has 311.
        EXPECT_EQ(line.substr(0, 9), "[m] E3 f:") << line.substr(0, 40);
        EXPECT_EQ(line.substr(line.size() - text.size() - 1), " " + text);
        EXPECT_EQ(line.size(), 11 + text.size());
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST_F(PlinthStandin, ReferencesBalanceAcrossThreads) {
    // SetUp already holds one reference, hence 2 here.
    EXPECT_EQ(logger_->addRef(), 2);
    EXPECT_EQ(logger_->release(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread releases only what it added, so the count stays at 1 or more and the logger
        // outlives the loops.
        threads.emplace_back([this] {
            for (int i = 0; i < 1000; ++i) {
                logger_->addRef();
                logger_->release();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // TearDown's release must bring the count to 0 and free the logger.
}

TEST(PlinthStandinCreate, RefusesANullDestination) { EXPECT_NE(createLogger(nullptr), 0); }

}  // namespace
