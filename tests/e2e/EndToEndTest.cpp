// The library as a host uses it: the built shared object, the stand-in
// converter doing real file work, real threads and the real clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestFiles.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

const char* kArguments =
    R"({"AudioBitrate":128000,"AudioChannels":2,"AudioFormat":1,"AudioSampleRate":48000,)"
    R"("AudioIndex":0,"AudioId":0,"Container":1,"VideoCodec":1,"VideoBitrate":2000000,)"
    R"("VideoFrameRate":25,"VideoHeight":720,"VideoWidth":1280,"VideoIndex":0,"VideoId":0,)"
    R"("ConvPriority":1,"AcceleratorActivated":0})";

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

TEST_F(EndToEnd, ConvertsARealFile) {
    const std::string source = dir + "/in.bin";
    const std::string destination = dir + "/out.bin";
    const std::string bytes = pattern(300 * 1024, 7);
    writeFile(source, bytes);
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(wide(source).c_str(), wide(destination).c_str(), kArguments, &id), 0);
    EXPECT_EQ(awaitEnd(id), 0);
    EXPECT_EQ(tessel_conv_close_raw(id), 0);
    EXPECT_EQ(readAll(destination), bytes);
}

TEST_F(EndToEnd, MissingInputEndsTheTaskWithTheConverterCode) {
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(wide(dir + "/missing").c_str(), wide(dir + "/out").c_str(), kArguments, &id),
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
