#include <cstdint>
#include <limits>

#include "Fixture.h"
#include "support/LogSite.h"

namespace {

using namespace tessel_duvu;
using ::testing::ElementsAre;

class LogMessage : public FakesTest {};

TEST_F(LogMessage, DeliversOneMessageWithModuleFileAndLine) {
    logMessage(logcat::kConvArgsNull);
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].module, std::optional<std::string>("tessel-duvu"));
    EXPECT_EQ(entries[0].text, "tessel_conv_raw | args is null");
    EXPECT_EQ(entries[0].file, "tessel-duvu");
    EXPECT_EQ(entries[0].line, 154);
}

TEST_F(LogMessage, FormatsPiecesWithTheStreamDefaults) {
    logMessage(logcat::kProgressNotFound, std::numeric_limits<uint64_t>::max(), logcat::kNotFound);
    logMessage(logcat::kUniteFailed, -1.0, logcat::kUniteErrcode, 5);
    logMessage(logcat::Site{3, 1, "x="}, 37.5, " ", 12.345678, " ", -2147483647 - 1);
    EXPECT_THAT(logTexts(),
                ElementsAre("tessel_conv_getProgress_raw | taskID=18446744073709551615 can't be found",
                            "tessel_uniteStreams error!!! dProgress=-1 | errcode=5",
                            "x=37.5 12.3457 -2147483648"));
}

// Which levels pass for a service level: traces (6) and failures (3).
struct LevelCase {
    int serviceLevel;
    bool traceWritten;
    bool failureWritten;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << "level " << c.serviceLevel; }

class LogLevels : public FakesTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevels, WritesOnlyWantedLevelsAndAlwaysReleases) {
    fake::logger().level = GetParam().serviceLevel;
    bool traceFormatted = false;
    logMessageWith(logcat::kUniteEnter, [&](auto&) { traceFormatted = true; });
    logMessage(logcat::kConvArgsNull);
    const auto texts = logTexts();
    EXPECT_EQ(traceFormatted, GetParam().traceWritten);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "--> tessel_uniteStreams"),
              GetParam().traceWritten ? 1 : 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "tessel_conv_raw | args is null"),
              GetParam().failureWritten ? 1 : 0);
    EXPECT_EQ(fake::logger().createCalls(), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, LogLevels,
                         ::testing::Values(LevelCase{5, false, true}, LevelCase{6, true, true},
                                           LevelCase{7, true, true}, LevelCase{3, false, true},
                                           LevelCase{2, false, false}, LevelCase{-1, false, false}));

TEST_F(LogMessage, FailingServiceWritesNothingAndGetsBackWhatItGave) {
    fake::logger().createResult = 1;
    fake::logger().storeOnFailure = true;
    bool formatted = false;
    logMessageWith(logcat::kConvArgsNull, [&](auto&) { formatted = true; });
    EXPECT_FALSE(formatted);
    EXPECT_TRUE(fake::logger().entries().empty());
    EXPECT_EQ(fake::logger().levelCalls(), 0);
    // TearDown checks that the reference handed out anyway was released.
}

TEST_F(LogMessage, BuilderWithEmptyModuleHandsNullAndWithoutLoggerDeliversNothing) {
    ILogger* logger = nullptr;
    ASSERT_EQ(createLogger(&logger), 0);
    {
        Plinth::CLogMsgMultibyte message(logger, 3, "", "", 9);
    }
    logger->release();
    {
        Plinth::CLogMsgMultibyte message(nullptr, 3, "m", "f", 9);
        message << "lost";
    }
    const auto entries = fake::logger().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].module, std::nullopt);
    EXPECT_EQ(entries[0].text, "");
    EXPECT_EQ(entries[0].file, "");
}

// The builder holds a reference of its own: the logger's creator may give its
// reference back first, and the builder still writes through its own before
// it releases it (a write after that release would reach a freed logger).
TEST_F(LogMessage, TheBuildersOwnReferenceCarriesItsWrite) {
    ILogger* logger = nullptr;
    ASSERT_EQ(createLogger(&logger), 0);
    {
        Plinth::CLogMsgMultibyte message(logger, 3, "m", "f", 9);
        logger->release();
        message << "late";
    }
    EXPECT_THAT(logTexts(), ElementsAre("late"));
    // TearDown: nothing used after its last release, nothing left held.
}

// A builder whose addRef threw holds no reference: it neither writes nor
// gives one back, and the site's own reference is released once.
TEST_F(LogMessage, AnAddRefThatThrewIsNotGivenBack) {
    fake::throws().set("addRef", fake::ThrowScript::Mode::Once);
    logMessage(logcat::kConvArgsNull);
    EXPECT_EQ(fake::throws().thrown("addRef"), 1);
    EXPECT_THAT(logTexts(), ::testing::IsEmpty());
    logMessage(logcat::kConvTaskIdNull);
    EXPECT_THAT(logTexts(), ElementsAre("tessel_conv_raw | taskID is null"));
    // TearDown: no release after the last one, nothing left held.
}

}  // namespace
