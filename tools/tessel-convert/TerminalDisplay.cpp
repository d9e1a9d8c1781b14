/*
 * Redraws one line of standard error for each sample and keeps that sample in `last`. finish uses
 * `last` both to know whether a line is open and as the base of the final drawing.
 */
#include "TerminalDisplay.h"

#include "BarLayout.h"
#include "Terminal.h"

#include <cstdio>

namespace tool {

void TerminalDisplay::draw(const ProgressSample& sample) {
    // \r returns to the first column without a new line, and \x1b[K erases what a longer previous
    // line left on the right.
    std::fprintf(stderr, "\r%s\x1b[K", progressLine(sample, terminalColumns()).c_str());
    std::fflush(stderr);
    last = sample;
}

void TerminalDisplay::update(const ProgressSample& sample) {
    draw(sample);
}

void TerminalDisplay::finish(const Outcome& outcome) {
    if (!last) {
        return;
    }
    if (outcome.outcome == "united" && outcome.outputComplete) {
        ProgressSample done = *last;
        done.percent = 100.0;
        done.elapsedSeconds = outcome.elapsedSeconds;
        done.bytes = outcome.outputBytes.value_or(done.bytes);
        // The expected total may differ from the real size, so the finished line shows the same
        // figure for both.
        done.totalBytes = done.bytes;
        draw(done);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    last.reset();
}

}  // namespace tool
