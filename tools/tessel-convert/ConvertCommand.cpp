// tessel-convert convert INPUT OUTPUT: one task of the library, followed
// until it ends, a signal cancels it or the reader of its JSON lines goes
// away.
#include "ArgumentDocument.h"
#include "ArgumentFile.h"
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tool {
namespace {

// This is both the pause between two progress queries and the longest wait for a signal in one
// round, so the display gets at most about ten updates a second.
constexpr std::chrono::milliseconds kPollInterval{100};

// The argument document: the defaults, the members of the --args file over
// them, each --set over those. On failure the exit status through `status`.
std::optional<std::string> argumentText(const CommandLine& line, int& status) {
    ArgumentDocument document;
    if (line.argsFile) {
        std::string text;
        std::optional<std::string> problem = readArgumentFile(*line.argsFile, text);
        // The merge runs only when the file could be read; either problem then ends in the same
        // refusal.
        if (!problem) {
            problem = mergeArgumentFile(*line.argsFile, text, document);
        }
        if (problem) {
            status = refuse(*problem);
            return std::nullopt;
        }
    }
    // The assignments are applied in the order given, after the file, so a later one for the same
    // member replaces an earlier one. A bad one is a usage error, while a bad file is refused.
    for (const std::string& assignment : line.assignments) {
        if (std::optional<std::string> problem = document.set(assignment)) {
            status = usageError(*problem, "convert");
            return std::nullopt;
        }
    }
    return document.json();
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
    CommandLine line;
    if (const std::optional<int> status = readCommandLine("convert", args, line)) {
        return *status;
    }
    const std::string& inputPath = line.positional[0];
    const std::string& outputPath = line.positional[1];
    int status = 0;
    const std::optional<std::string> json = argumentText(line, status);
    if (!json) {
        return status;
    }
    const std::optional<std::u16string> wideInput = widePath(inputPath, "input");
    const std::optional<std::u16string> wideOutput = widePath(outputPath, "output");
    if (!wideInput || !wideOutput) {
        return kExitUsage;
    }
    InputFile input{inputPath, "input"};
    if (std::optional<std::string> problem = checkInput(input)) {
        return refuse(*problem);
    }
    if (std::optional<std::string> problem = checkOutput(outputPath, "output", {input}, line.force)) {
        return refuse(*problem);
    }
    const std::string what = quoted(inputPath) + " into " + quoted(outputPath);
    // Before the library is loaded: no thread of it or of the converter
    // takes a stop signal.
    holdStopSignals();
    const TesselLibrary* library = libraryFor("convert " + what);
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

    ignoreBrokenPipe();
    const std::unique_ptr<ProgressDisplay> display = makeProgressDisplay(line.progress);
    const Stopwatch clock;
    tessel_task_id task = 0;
    const int started = library->convert(wideInput->c_str(), wideWritten->c_str(), json->c_str(), &task);
    if (started != TESSEL_OK) {
        tell("the conversion of " + what + " could not start: result code " + std::to_string(started) + " (" +
             describeStartResult(started) + "); " + output.left());
        return kExitFailed;
    }

    const double inputBytes = static_cast<double>(input.size);
    int errorCode = 0;
    int stopSignal = 0;
    bool ended = false;
    for (;;) {
        double progress = 0.0;
        int code = 0;
        const int queried = library->getProgress(task, &progress, &code);
        if (queried != TESSEL_OK) {
            library->close(task);
            endDisplay(*display, clock, {"failed", queried, outputPath, false});
            tell("the progress query of the conversion of " + what + " failed: result code " +
                 std::to_string(queried) + "; " + output.left());
            return kExitFailed;
        }
        ended = progress >= 100.0;
        // A failed task reads 100 %: its display keeps the last percent.
        if (std::isfinite(progress) && !(ended && code != 0)) {
            const double percent = std::clamp(progress, 0.0, 100.0);
            display->update({percent, clock.seconds(), inputBytes * percent / 100.0, inputBytes});
        }
        if (ended) {
            errorCode = code;
            break;
        }
        if (stopSignal != 0 || display->writeError() != 0) {
            break;
        }
        // A signal may come after the task ended and before this look: the
        // loop looks once more before it cancels.
        stopSignal = waitForStopSignal(kPollInterval);
    }

    const int closed = library->close(task);
    if (stopSignal != 0 && !ended) {
        endDisplay(*display, clock, {"cancelled", 0, outputPath, false});
        tell(std::string("conversion cancelled by ") + signalName(stopSignal) + "; " + output.left());
        return 128 + stopSignal;
    }
    if (const int error = display->writeError(); error != 0 && !ended) {
        endDisplay(*display, clock, {"cancelled", 0, outputPath, false});
        tell(std::string("cannot write to standard output (") + std::strerror(error) +
             "): conversion cancelled; " + output.left());
        return writeFailureStatus(error);
    }
    if (errorCode != 0) {
        endDisplay(*display, clock, {"failed", errorCode, outputPath, false});
        tell("converting " + what + " failed: error code " + std::to_string(errorCode) + " (" +
             describeTaskError(errorCode) + "); " + output.left());
        return kExitFailed;
    }
    if (std::optional<std::string> problem = output.commit()) {
        endDisplay(*display, clock, {"failed", 0, outputPath, false});
        tell("converting " + what + " failed: " + *problem);
        return kExitFailed;
    }
    if (!observeOutput(outputPath).exists) {
        endDisplay(*display, clock, {"failed", 0, outputPath, false});
        tell(missingOutputLine("converting " + what, outputPath));
        return kExitFailed;
    }
    const Outcome outcome = endDisplay(*display, clock, {"converted", 0, outputPath, closed == TESSEL_OK});
    if (closed != TESSEL_OK) {
        tell("closing the task of the conversion of " + what + " failed: result code " + std::to_string(closed));
        return kExitFailed;
    }
    if (const int error = display->writeError(); error != 0) {
        tell("converted " + what + ", but cannot write to standard output (" + std::strerror(error) +
             "): the outcome was not delivered");
        return writeFailureStatus(error);
    }
    const std::string closing = successLine("converted " + quoted(inputPath), outputPath, outcome);
    if (stopSignal != 0) {
        tell(closing + " (" + signalName(stopSignal) + " came after the conversion had ended)");
    } else if (!line.quiet) {
        std::fprintf(stderr, "%s\n", escapeControls(closing).c_str());
    }
    return 0;
}

}  // namespace tool
