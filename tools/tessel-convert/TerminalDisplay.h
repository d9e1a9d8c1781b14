// Progress on a terminal (standard error): one line redrawn in place, as
// wide as the terminal allows (BarLayout).
#pragma once

#include "ProgressDisplay.h"

#include <optional>

namespace tool {

class TerminalDisplay final : public ProgressDisplay {
public:
    void update(const ProgressSample& sample) override;
    // Ends the line so that what follows starts on a line of its own; after
    // uniting that completed, the line is drawn at 100 % first. A command
    // that did not complete keeps the last line it drew.
    void finish(const Outcome& outcome) override;

private:
    void draw(const ProgressSample& sample);
    std::optional<ProgressSample> last;
};

}  // namespace tool
