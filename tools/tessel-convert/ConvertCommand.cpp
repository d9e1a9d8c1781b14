// tessel-convert convert SRC DST: one task of the library, followed until
// it ends or a signal cancels it.
#include "ArgumentDocument.h"
#include "ArgumentFile.h"
#include "CommandEnd.h"
#include "CommandLine.h"
#include "Commands.h"
#include "FileChecks.h"
#include "Messages.h"
#include "ProgressDisplay.h"
#include "ResultCodes.h"
#include "StopSignals.h"
#include "Utf16Path.h"

#include "tessel-duvu/tessel-duvu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tool {
namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

// The argument document from --args or from the defaults and --set; on
// failure the exit status through `status`.
std::optional<std::string> argumentText(const CommandLine& line, int& status) {
    std::string text;
    if (line.argsFile) {
        std::optional<std::string> problem = readArgumentFile(*line.argsFile, text);
        if (!problem) {
            problem = checkArgumentDocument(*line.argsFile, text);
        }
        if (problem) {
            status = refuse(*problem);
            return std::nullopt;
        }
        return text;
    }
    ArgumentDocument document;
    for (const std::string& assignment : line.assignments) {
        if (std::optional<std::string> problem = document.set(assignment)) {
            status = usageError(*problem);
            return std::nullopt;
        }
    }
    return document.json();
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
    CommandLine line;
    if (const std::optional<int> status = readCommandLine(args, true, 2, "convert needs SRC and DST", line)) {
        return *status;
    }
    const std::string& sourcePath = line.positional[0];
    const std::string& destination = line.positional[1];
    int status = 0;
    const std::optional<std::string> json = argumentText(line, status);
    if (!json) {
        return status;
    }
    const std::optional<std::u16string> wideSource = widePath(sourcePath, "source");
    const std::optional<std::u16string> wideDestination = widePath(destination, "destination");
    if (!wideSource || !wideDestination) {
        return kExitUsage;
    }
    InputFile source{sourcePath, "source"};
    if (std::optional<std::string> problem = checkInput(source)) {
        return refuse(*problem);
    }
    if (std::optional<std::string> problem = checkOutput(destination, "destination", {source}, line.force)) {
        return refuse(*problem);
    }
    const OutputState before = observeOutput(destination);
    const std::string what = quoted(sourcePath) + " into " + quoted(destination);

    holdStopSignals();
    const std::unique_ptr<ProgressDisplay> display = makeProgressDisplay(line.progress);
    const Stopwatch clock;
    tessel_task_id task = 0;
    const int started = tessel_conv_raw(wideSource->c_str(), wideDestination->c_str(), json->c_str(), &task);
    if (started != TESSEL_OK) {
        tell("the conversion of " + what + " could not start: result code " + std::to_string(started) + " (" +
             describeStartResult(started) + ")");
        return kExitFailed;
    }

    int errorCode = 0;
    int stopSignal = 0;
    for (;;) {
        double progress = 0.0;
        int code = 0;
        const int queried = tessel_conv_getProgress_raw(task, &progress, &code);
        if (queried != TESSEL_OK) {
            tessel_conv_close_raw(task);
            endDisplay(*display, clock, {"failed", queried, destination, false});
            tell("the progress query of the conversion of " + what + " failed: result code " +
                 std::to_string(queried) + "; " + describeLeftOutput(destination, before));
            return kExitFailed;
        }
        if (std::isfinite(progress)) {
            const double percent = std::clamp(progress, 0.0, 100.0);
            display->update({percent, clock.seconds(), static_cast<double>(source.size) * percent / 100.0});
        }
        if (progress >= 100.0) {
            errorCode = code;
            break;
        }
        stopSignal = waitForStopSignal(kPollInterval);
        if (stopSignal != 0) {
            break;
        }
    }

    const int closed = tessel_conv_close_raw(task);
    if (stopSignal != 0) {
        endDisplay(*display, clock, {"cancelled", 0, destination, false});
        tell(std::string("conversion cancelled by ") + signalName(stopSignal) + "; " +
             describeLeftOutput(destination, before));
        return 128 + stopSignal;
    }
    if (errorCode != 0) {
        endDisplay(*display, clock, {"failed", errorCode, destination, false});
        tell("converting " + what + " failed: error code " + std::to_string(errorCode) + " (" +
             describeTaskError(errorCode) + "); " + describeLeftOutput(destination, before));
        return kExitFailed;
    }
    const Outcome outcome = endDisplay(*display, clock, {"converted", 0, destination, closed == TESSEL_OK});
    if (closed != TESSEL_OK) {
        tell("closing the task of the conversion of " + what + " failed: result code " + std::to_string(closed));
        return kExitFailed;
    }
    if (!line.quiet) {
        std::fprintf(stderr, "%s\n", successLine("converted " + quoted(sourcePath), destination, outcome).c_str());
    }
    return 0;
}

}  // namespace tool
