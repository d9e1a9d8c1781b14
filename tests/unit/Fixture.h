#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/FakeConverter.h"
#include "fakes/FakeWaiter.h"
#include "fakes/RecordingLogger.h"
#include "fakes/ThrowScript.h"
#include "support/ArgumentsDocument.h"

// Fresh fakes for every test; afterwards no reference to a logger left
// behind and none used or given back after its last release.
class FakesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::converter().reset();
        fake::logger().reset();
        fake::throws().reset();
    }
    void TearDown() override {
        EXPECT_EQ(fake::logger().outstanding(), 0);
        EXPECT_THAT(fake::logger().misuses(), ::testing::IsEmpty());
    }

    fake::ConverterScript& script() { return fake::converter().script(); }
    static std::vector<std::string> calls() { return fake::converter().calls(); }
    static std::vector<std::string> logTexts() { return fake::logger().texts(); }
};
