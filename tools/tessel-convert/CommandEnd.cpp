#include "CommandEnd.h"

#include "FileChecks.h"
#include "Messages.h"
#include "Units.h"

namespace tool {

Outcome endDisplay(ProgressDisplay& display, const Stopwatch& clock, const Ending& ending) {
    Outcome outcome;
    outcome.outcome = ending.outcome;
    outcome.code = ending.code;
    outcome.elapsedSeconds = clock.seconds();
    const OutputState state = observeOutput(ending.output);
    // The size stays unset when there is no output file; successLine then prints it as zero bytes.
    if (state.exists) {
        outcome.outputBytes = static_cast<double>(state.size);
    }
    outcome.outputComplete = ending.complete;
    display.finish(outcome);
    return outcome;
}

std::string successLine(const std::string& verbAndInputs, const std::string& output, const Outcome& outcome) {
    return verbAndInputs + " -> " + quoted(output) + ": " + formatBytes(outcome.outputBytes.value_or(0.0)) +
           " in " + formatDuration(outcome.elapsedSeconds);
}

std::string missingOutputLine(const std::string& verbAndInputs, const std::string& output) {
    return verbAndInputs + " ended, but the output " + quoted(output) +
           " is missing: it was removed or moved while it was written";
}

}  // namespace tool
