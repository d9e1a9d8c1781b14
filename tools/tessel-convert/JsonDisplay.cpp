#include "JsonDisplay.h"

#include "JsonHandle.h"
#include "StopSignals.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

namespace tool {
namespace {

// Figures to the millisecond or the byte are all a reader can use.
JsonPtr seconds(double value) {
    // 1.23456 becomes 1234.56, rounds to 1235 and gives 1.235.
    return ownJson(json_real(std::round(value * 1000.0) / 1000.0));
}

JsonPtr optionalSeconds(const std::optional<double>& value) {
    return value ? seconds(*value) : ownJson(json_null());
}

JsonPtr optionalBytes(const std::optional<double>& value) {
    return value ? ownJson(json_integer(std::llround(*value))) : ownJson(json_null());
}

void add(const JsonPtr& object, const char* key, JsonPtr value) {
    // json_object_set_new takes over the reference even when it fails, so releasing the handle
    // neither leaks the value nor frees it twice.
    if (json_object_set_new(object.get(), key, value.release()) != 0) {
        throw std::bad_alloc();
    }
}

}  // namespace

void JsonDisplay::printLine(const JsonPtr& object) {
    if (error != 0) {
        return;
    }
    const std::string text = dumpJson(object.get()) + "\n";
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        error = writeErrno();
    }
}

void JsonDisplay::update(const ProgressSample& sample) {
    // Elapsed time is not compared, so a stalled command prints no further lines. The start value
    // of -1 for lastBytes lets a first sample of 0 bytes with no percent through.
    if (sample.percent == lastPercent && sample.bytes == lastBytes) {
        return;
    }
    lastPercent = sample.percent;
    lastBytes = sample.bytes;
    const ProgressFigures figures = figuresOf(sample);
    const JsonPtr line = ownJson(json_object());
    add(line, "percent", sample.percent ? ownJson(json_real(*sample.percent)) : ownJson(json_null()));
    add(line, "elapsedSeconds", seconds(sample.elapsedSeconds));
    // Uniting's percent and time left would be estimates: a reader has
    // bytes and totalBytes to make its own.
    add(line, "secondsLeft", optionalSeconds(figures.estimated ? std::nullopt : figures.secondsLeft));
    add(line, "bytesPerSecond", optionalBytes(figures.bytesPerSecond));
    add(line, "bytes", optionalBytes(sample.bytes));
    add(line, "totalBytes", optionalBytes(sample.totalBytes));
    printLine(line);
}

void JsonDisplay::finish(const Outcome& outcome) {
    const JsonPtr line = ownJson(json_object());
    add(line, "outcome", ownJson(json_string(outcome.outcome.c_str())));
    add(line, "code", ownJson(json_integer(outcome.code)));
    add(line, "elapsedSeconds", seconds(outcome.elapsedSeconds));
    add(line, "outputBytes", optionalBytes(outcome.outputBytes));
    add(line, "outputComplete", ownJson(json_boolean(outcome.outputComplete)));
    printLine(line);
}

}  // namespace tool
