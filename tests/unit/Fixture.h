#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/FakeConverter.h"
#include "fakes/FakeWaiter.h"
#include "fakes/RecordingLogger.h"
#include "fakes/ThrowScript.h"

// Fresh fakes for every test, and no reference to the logger left behind.
class FakesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::converter().reset();
        fake::logger().reset();
        fake::throws().reset();
    }
    void TearDown() override { EXPECT_EQ(fake::logger().outstanding(), 0); }

    fake::ConverterScript& script() { return fake::converter().script(); }
    static std::vector<std::string> calls() { return fake::converter().calls(); }
    static std::vector<std::string> logTexts() { return fake::logger().texts(); }
};

// The arguments document with every required member.
inline std::string argumentsJson(const std::string& overrides = "") {
    std::string json =
        R"({"AudioBitrate":128000,"AudioChannels":2,"AudioFormat":3,"AudioSampleRate":48000,)"
        R"("AudioIndex":0,"AudioId":1,"Container":4,"VideoCodec":5,"VideoBitrate":2000000,)"
        R"("VideoFrameRate":25,"VideoHeight":720,"VideoWidth":1280,"VideoIndex":0,"VideoId":2,)"
        R"("ConvPriority":1,"AcceleratorActivated":0)";
    if (!overrides.empty()) {
        json += "," + overrides;
    }
    return json + "}";
}
