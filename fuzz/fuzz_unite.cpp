// The input scripts the fake converter (factory and transcoder presence,
// results, the progress sequence, the error code) and names the three paths
// of tessel_uniteStreams, which runs with a waiter that passes no time.
//
// Checked: the result is 0, -7, -8 or -9 and matches what the script asks
// for, or 100001 with no converter call for a path holding a high surrogate
// that no low surrogate follows; no transcoder is left alive; every logger
// reference is given back once and no logger is used after its last
// release; every poll pause is 500 ms and a started write
// ends with one 100 ms pause.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>

#include "FuzzCheck.h"
#include "fakes/FakeConverter.h"
#include "fakes/FakeWaiter.h"
#include "fakes/RecordingLogger.h"
#include "support/Utf16ToUtf8.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using tessel_duvu::dropsHighSurrogate;

constexpr std::size_t kMaxProgressValues = 16;
constexpr std::size_t kMaxPathUnits = 64;

double progressValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return -std::numeric_limits<double>::quiet_NaN();
        case 2: return std::numeric_limits<double>::infinity();
        case 3: return -std::numeric_limits<double>::infinity();
        case 4: return -0.0;
        case 5: return 0.0;
        case 6: return 100.0;
        case 7: return std::nextafter(100.0, 0.0);
        case 8: return -std::numeric_limits<double>::denorm_min();
        case 9: return in.ConsumeFloatingPointInRange<double>(0.0, 100.0);
        case 10: return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
        default: return in.ConsumeFloatingPoint<double>();
    }
}

std::u16string path(FuzzedDataProvider& in) {
    std::u16string units;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, kMaxPathUnits);
    for (std::size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        const auto unit = in.ConsumeIntegral<char16_t>();
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    return units;
}

// What the uniting should answer for this script.
// A refused factory counts as none, whatever the converter left behind.
int expectedResult(bool factoryHad, bool transcoderStored, int saveResult,
                   const std::deque<double>& progress) {
    if (!factoryHad || !transcoderStored) {
        return TESSEL_E_UNITE_NO_FACTORY;
    }
    if (saveResult != 0) {
        return TESSEL_E_UNITE_SAVE_REFUSED;
    }
    for (double value : progress) {
        if (value < 0.0) {
            return TESSEL_E_UNITE_FAILED;
        }
        if (std::isnan(value) || value >= 100.0) {
            return TESSEL_OK;
        }
    }
    return TESSEL_OK;  // the fake answers 100 once the sequence is used up
}

// Poll pauses before the sequence ends, when the write was started.
std::size_t expectedPolls(const std::deque<double>& progress) {
    std::size_t polls = 0;
    for (double value : progress) {
        if (value < 0.0 || std::isnan(value) || value >= 100.0) {
            break;
        }
        ++polls;
    }
    return polls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::converter().reset();
    fake::logger().reset();

    const bool factoryHad = in.ConsumeBool();
    const bool storeFactoryOnFailure = in.ConsumeBool();
    const bool transcoderStored = in.ConsumeBool();
    const bool logging = in.ConsumeBool();
    fake::ConverterScript& script = fake::converter().script();
    script.factoryResults = {factoryHad};
    script.storeFactoryOnFailure = storeFactoryOnFailure;
    script.storeTranscoder = transcoderStored;
    script.createTranscoderResult = in.ConsumeIntegral<int>();
    script.openResults = {in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>()};
    script.saveResult = in.ConsumeBool() ? 0 : in.ConsumeIntegral<int>();
    script.errorCode = in.ConsumeIntegral<int>();
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, kMaxProgressValues);
    for (std::size_t i = 0; i < count; ++i) {
        script.progress.push_back(progressValue(in));
    }
    const std::deque<double> progress = script.progress;
    const int saveResult = script.saveResult;
    // Wanted and unwanted messages both: the logger's level decides.
    fake::logger().level = logging ? 9 : -1;

    const std::u16string first = path(in);
    const std::u16string second = path(in);
    const std::u16string output = path(in);

    fake::FakeWaiter waiter(fake::FakeWaiter::Mode::Immediate);
    const int result = tessel_uniteStreams(first.c_str(), second.c_str(), output.c_str());
    if (dropsHighSurrogate(first) || dropsHighSurrogate(second) || dropsHighSurrogate(output)) {
        FUZZ_CHECK(result == TESSEL_E_INVALID_ARGUMENT);
        FUZZ_CHECK(fake::converter().calls().empty());
    } else {
        FUZZ_CHECK(result == TESSEL_OK || result == TESSEL_E_UNITE_NO_FACTORY ||
                   result == TESSEL_E_UNITE_SAVE_REFUSED || result == TESSEL_E_UNITE_FAILED);
        FUZZ_CHECK(result == expectedResult(factoryHad, transcoderStored, saveResult, progress));
    }
    FUZZ_CHECK(fake::converter().liveTranscoders() == 0);
    FUZZ_CHECK(fake::logger().outstanding() == 0);
    FUZZ_CHECK(fake::logger().misuses().empty());

    const auto waits = waiter.waits();
    if (result == TESSEL_OK || result == TESSEL_E_UNITE_FAILED) {
        FUZZ_CHECK(waits.size() == expectedPolls(progress) + 1);
        for (std::size_t i = 0; i + 1 < waits.size(); ++i) {
            FUZZ_CHECK(waits[i] == std::chrono::milliseconds(500));
        }
        FUZZ_CHECK(waits.back() == std::chrono::milliseconds(100));
    } else {
        FUZZ_CHECK(waits.empty());
    }
    return 0;
}
