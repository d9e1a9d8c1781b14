// Showing a running command's progress, in the form the user chose.
#pragma once

#include "CommandLine.h"

#include <memory>
#include <optional>
#include <string>

namespace tool {

// One look at a running command.
struct ProgressSample {
    std::optional<double> percent;  // the library's, for a conversion; none while uniting
    double elapsedSeconds = 0.0;
    double bytes = 0.0;  // done so far: the input's size times the percent, or the output's size
    double totalBytes = 0.0;  // the input's size, or the sum of the inputs' sizes
};

// How a started command ended.
struct Outcome {
    std::string outcome;  // "converted", "united", "failed", "cancelled" or "interrupted"
    int code = 0;         // the task's error code or the uniting result; 0 on success
    double elapsedSeconds = 0.0;
    std::optional<double> outputBytes;  // none when no output is there
    bool outputComplete = false;
};

// What a sample tells, where it allows: the percent to show (the library's,
// or one estimated from the bytes against the total, never 100 before the
// end), the rate and the time left.
struct ProgressFigures {
    std::optional<double> percent;
    bool estimated = false;
    std::optional<double> bytesPerSecond;
    std::optional<double> secondsLeft;
};

ProgressFigures figuresOf(const ProgressSample& sample);

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void update(const ProgressSample& sample) = 0;
    // Ends the display, before the closing message; forms for machines
    // report the outcome.
    virtual void finish(const Outcome& outcome) = 0;
    // The errno of a write to standard output that failed (its reader went
    // away, its device is full), after which the display writes no more;
    // 0 while every write went through.
    virtual int writeError() const { return 0; }
};

// Automatic: a bar on standard error when it is a terminal, else plain
// lines there; Json: JSON lines on standard output; None: nothing.
std::unique_ptr<ProgressDisplay> makeProgressDisplay(ProgressMode mode);

}  // namespace tool
