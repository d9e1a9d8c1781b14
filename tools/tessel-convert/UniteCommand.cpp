// tessel-convert unite FIRST SECOND OUTPUT: the library's blocking call on a
// thread of the tool's own, watched from the main thread.
#include "CommandEnd.h"
#include "CommandLine.h"
#include "Commands.h"
#include "FileChecks.h"
#include "Messages.h"
#include "OutputClaim.h"
#include "ProgressDisplay.h"
#include "ResultCodes.h"
#include "StopSignals.h"
#include "TesselLibrary.h"
#include "Utf16Path.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tool {
namespace {

// The wait for a signal also paces the loop in runUnite: about ten redraws a second, and the end
// of uniting is noticed up to 100 ms late.
constexpr std::chrono::milliseconds kLookInterval{100};

// The bytes written so far: none while an output that was there before
// (--force) is still as it was, before the converter truncates it.
double bytesWritten(const OutputState& before, const OutputState& now) {
    return now.exists && !sameState(before, now) ? static_cast<double>(now.size) : 0.0;
}

}  // namespace

int runUnite(const std::vector<std::string>& args) {
    CommandLine line;
    if (const std::optional<int> status = readCommandLine("unite", args, line)) {
        return *status;
    }
    const std::string& outputPath = line.positional[2];
    const std::optional<std::u16string> wideFirst = widePath(line.positional[0], "first input");
    const std::optional<std::u16string> wideSecond = widePath(line.positional[1], "second input");
    const std::optional<std::u16string> wideOutput = widePath(outputPath, "output");
    if (!wideFirst || !wideSecond || !wideOutput) {
        return kExitUsage;
    }
    std::vector<InputFile> inputs{{line.positional[0], "first input"}, {line.positional[1], "second input"}};
    for (InputFile& input : inputs) {
        if (std::optional<std::string> problem = checkInput(input)) {
            return refuse(*problem);
        }
    }
    if (std::optional<std::string> problem = checkOutput(outputPath, "output", inputs, line.force)) {
        return refuse(*problem);
    }
    const std::string what = quoted(inputs[0].path) + " and " + quoted(inputs[1].path);
    // Before the library is loaded: no thread of it or of the converter
    // takes a stop signal.
    holdStopSignals();
    const TesselLibrary* library = libraryFor("unite " + what + " into " + quoted(outputPath));
    if (library == nullptr) {
        return kExitFailed;
    }
    OutputClaim output;
    if (std::optional<std::string> problem = output.claim(outputPath, "output", line.force, line.keepPartial)) {
        return refuse(*problem);
    }
    const std::optional<std::u16string> wideWritten = widePath(output.writePath(), "output");
    if (!wideWritten) {
        output.left();
        return kExitUsage;
    }
    const OutputState& before = output.before();

    const double inputBytes = static_cast<double>(inputs[0].size) + static_cast<double>(inputs[1].size);

    ignoreBrokenPipe();
    const std::unique_ptr<ProgressDisplay> display = makeProgressDisplay(line.progress);
    const Stopwatch clock;
    std::atomic<bool> done{false};
    int result = 0;
    int lateSignal = 0;
    std::thread uniting([&] {
        result = library->unite(wideFirst->c_str(), wideSecond->c_str(), wideWritten->c_str());
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        display->update({std::nullopt, clock.seconds(), bytesWritten(before, observeOutput(output.writePath())), inputBytes});
        // The library's call has no way to be stopped: a signal, or a
        // reader of the JSON lines that went away, leaves it to the end of
        // the process.
        const int error = display->writeError();
        const int stopSignal = error != 0 ? 0 : waitForStopSignal(kLookInterval);
        if (stopSignal != 0 && done.load(std::memory_order_acquire)) {
            lateSignal = stopSignal;  // it came after the uniting had ended
            break;
        }
        if (error != 0) {
            endDisplay(*display, clock, {"interrupted", 0, outputPath, false});
            tell(std::string("uniting cannot be stopped midway; ended as standard output cannot be written (") +
                 std::strerror(error) + "): " + output.left());
            std::fflush(stdout);
            std::_Exit(writeFailureStatus(error));
        }
        if (stopSignal != 0) {
            endDisplay(*display, clock, {"interrupted", 0, outputPath, false});
            tell(std::string("uniting cannot be stopped midway; ended by ") + signalName(stopSignal) + ": " +
                 output.left());
            std::fflush(stdout);
            std::_Exit(128 + stopSignal);
        }
    }
    uniting.join();

    if (result != TESSEL_OK) {
        endDisplay(*display, clock, {"failed", result, outputPath, false});
        tell("uniting " + what + " into " + quoted(outputPath) + " failed: result code " + std::to_string(result) +
             " (" + describeUniteResult(result) + "); " + output.left());
        return kExitFailed;
    }
    if (std::optional<std::string> problem = output.commit()) {
        endDisplay(*display, clock, {"failed", 0, outputPath, false});
        tell("uniting " + what + " into " + quoted(outputPath) + " failed: " + *problem);
        return kExitFailed;
    }
    if (!observeOutput(outputPath).exists) {
        endDisplay(*display, clock, {"failed", 0, outputPath, false});
        tell(missingOutputLine("uniting " + what, outputPath));
        return kExitFailed;
    }
    const Outcome outcome = endDisplay(*display, clock, {"united", 0, outputPath, true});
    if (const int error = display->writeError(); error != 0) {
        tell("united " + what + ", but cannot write to standard output (" + std::strerror(error) +
             "): the outcome was not delivered");
        return writeFailureStatus(error);
    }
    const std::string closing =
        successLine("united " + quoted(inputs[0].path) + " + " + quoted(inputs[1].path), outputPath, outcome);
    if (lateSignal != 0) {
        tell(closing + " (" + signalName(lateSignal) + " came after the uniting had ended)");
    } else if (!line.quiet) {
        std::fprintf(stderr, "%s\n", escapeControls(closing).c_str());
    }
    return 0;
}

}  // namespace tool
