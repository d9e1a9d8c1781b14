/*
 * Derives the figures to show from a sample and picks the display for the chosen mode. figuresOf
 * keeps no state, so the displays can call it on any sample; a figure that the sample does not
 * allow stays empty.
 */
#include "ProgressDisplay.h"

#include "JsonDisplay.h"
#include "LineDisplay.h"
#include "Terminal.h"
#include "TerminalDisplay.h"

#include <algorithm>

namespace tool {
namespace {

// Figures from less than this are noise.
constexpr double kSteadySeconds = 0.2;

// An estimate stays below 100 %: only the end of the command tells that it
// is complete.
constexpr double kHighestEstimate = 99.9;

// Lets --progress=none run through the same calls as the other modes, so that callers need no null
// check.
class SilentDisplay final : public ProgressDisplay {
public:
    void update(const ProgressSample&) override {}
    void finish(const Outcome&) override {}
};

}  // namespace

ProgressFigures figuresOf(const ProgressSample& sample) {
    ProgressFigures figures;
    // A percent in the sample wins over the byte counts and is not capped; the estimate is made
    // only without one and with a total above 0, which also keeps the division defined.
    if (sample.percent) {
        figures.percent = sample.percent;
    } else if (sample.totalBytes > 0.0) {
        // 500 of 1000 bytes give 50, while 1200 of 1000 would give 120 and are held at 99.9.
        figures.percent = std::min(kHighestEstimate, 100.0 * sample.bytes / sample.totalBytes);
        figures.estimated = true;
    }
    // Too early or without bytes, only the percent is returned; this also keeps a zero time out of
    // the division below.
    if (sample.elapsedSeconds < kSteadySeconds || sample.bytes <= 0.0) {
        return figures;
    }
    figures.bytesPerSecond = sample.bytes / sample.elapsedSeconds;
    if (figures.percent && *figures.percent > 0.0) {
        // Assumes that the rest goes at the average pace so far: 25 % after 3 seconds leaves 75 *
        // 3 / 25 = 9 seconds.
        figures.secondsLeft = (100.0 - *figures.percent) * sample.elapsedSeconds / *figures.percent;
    }
    return figures;
}

std::unique_ptr<ProgressDisplay> makeProgressDisplay(ProgressMode mode) {
    switch (mode) {
        case ProgressMode::Json: return std::make_unique<JsonDisplay>();
        case ProgressMode::None: return std::make_unique<SilentDisplay>();
        case ProgressMode::Automatic: break;
    }
    if (standardErrorIsTerminal()) {
        return std::make_unique<TerminalDisplay>();
    }
    return std::make_unique<LineDisplay>();
}

}  // namespace tool
