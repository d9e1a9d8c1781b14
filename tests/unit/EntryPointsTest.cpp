#include <climits>
#include <thread>

#include "Fixture.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using ::testing::ElementsAre;

class EntryPoints : public FakesTest {
protected:
    fake::FakeWaiter waiter;
};

TEST_F(EntryPoints, PassThroughsReturnTheConverterResultUnchanged) {
    for (int result : {0, 1, -1, INT_MAX, INT_MIN, 100006}) {
        script().saveFrameResult = result;
        script().audioConvResult = result;
        EXPECT_EQ(tessel_saveFrameRaw(3, -4, 1.5), result);
        EXPECT_EQ(tessel_audioConvRaw(u"/ab", u"/cde", 44100, 2), result);
    }
    const auto recorded = calls();
    EXPECT_EQ(recorded[0], "saveFrameRaw(3,-4,1.5)");
    EXPECT_EQ(recorded[1], "audioConvRaw(3,4,44100,2)");
    EXPECT_TRUE(fake::logger().entries().empty());
}

TEST_F(EntryPoints, ConversionThroughTheExportsFromStartToClose) {
    script().progress = {100};
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
    EXPECT_GT(id, 0u);
    double progress = 0;
    int code = -1;
    do {
        ASSERT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_OK);
        std::this_thread::yield();
    } while (progress != 100.0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_OK);
    EXPECT_EQ(tessel_conv_close_raw(id), TESSEL_E_FAILED);
    EXPECT_EQ(tessel_conv_getProgress_raw(id, &progress, &code), TESSEL_E_FAILED);
    EXPECT_EQ(code, TESSEL_E_FAILED);
}

TEST_F(EntryPoints, NullPointersGetTheirAnswers) {
    const std::string json = argumentsJson();
    EXPECT_EQ(tessel_conv_raw(nullptr, u"/out", json.c_str(), nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_getProgress_raw(1, nullptr, nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_uniteStreams(nullptr, nullptr, nullptr), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_TRUE(calls().empty());
}

TEST_F(EntryPoints, SameResultsWithLoggingUnavailable) {
    fake::logger().createResult = -1;
    const std::string json = argumentsJson();
    tessel_task_id id = 0;
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", "{", &id), TESSEL_E_FAILED);
    EXPECT_EQ(tessel_conv_raw(u"/in", u"/out", "{}", &id), TESSEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(tessel_conv_close_raw(0), TESSEL_E_FAILED);
    script().saveResult = 3;
    EXPECT_EQ(tessel_uniteStreams(u"/a", u"/b", u"/c"), TESSEL_E_UNITE_SAVE_REFUSED);
    EXPECT_TRUE(fake::logger().entries().empty());
}

}  // namespace
