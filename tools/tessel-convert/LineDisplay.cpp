/*
 * Prints a progress line to standard error when the percent, rounded down, differs from the last
 * one printed: 42.1 and then 42.9 give one line, and the start value of -1 lets 0 through.
 */
#include "LineDisplay.h"

#include <cmath>
#include <cstdio>

namespace tool {

void LineDisplay::update(const ProgressSample& sample) {
    if (!sample.percent) {
        return;
    }
    const int whole = static_cast<int>(std::floor(*sample.percent));
    if (whole != lastWhole) {
        lastWhole = whole;
        std::fprintf(stderr, "progress: %d%%\n", whole);
        std::fflush(stderr);
    }
}

}  // namespace tool
