// How a started command ends: the display closed with the outcome, then one
// line to the user.
#pragma once

#include "ProgressDisplay.h"
#include "Stopwatch.h"

#include <string>

namespace tool {

struct Ending {
    const char* outcome;       // as in Outcome
    int code;                  // as in Outcome
    const std::string& output; // the command's output path
    bool complete;             // whether the output is whole
};

// Finishes `display` with the outcome (the output's size as it is now) and
// returns the outcome for the closing line.
Outcome endDisplay(ProgressDisplay& display, const Stopwatch& clock, const Ending& ending);

// The closing line of a success: "<verb> <what> -> 'out': 3.0 MiB in 0:02".
std::string successLine(const std::string& verbAndInputs, const std::string& output, const Outcome& outcome);

// The closing line of a command that ended well while its output went away
// (removed or moved while it was written).
std::string missingOutputLine(const std::string& verbAndInputs, const std::string& output);

}  // namespace tool
