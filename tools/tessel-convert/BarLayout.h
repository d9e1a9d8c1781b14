// The terminal's progress line, laid out to fit a width:
//   [#########---------]  42.0%  1.2 MiB of 3.0 MiB  512.0 KiB/s  0:02 elapsed  0:03 left
// An estimated percent is marked "~". Where the width is short, the figures
// go in this order: the time elapsed, the bytes, the rate, the time left;
// the bar narrows down to a few columns, then goes; the percent stays, as
// a whole number on the narrowest terminals.
#pragma once

#include "ProgressDisplay.h"

#include <string>

namespace tool {

// The line for `sample`, at most `columns` - 1 columns wide (the last column
// is left free, so that no terminal wraps the line).
std::string progressLine(const ProgressSample& sample, int columns);

}  // namespace tool
