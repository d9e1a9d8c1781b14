#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/FakeConverter.h"
#include "fakes/FakeWaiter.h"
#include "fakes/RecordingLogger.h"
#include "fakes/ThrowScript.h"
#include "support/ArgumentsDocument.h"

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
