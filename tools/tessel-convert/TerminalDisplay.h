// Progress on a terminal (standard error): one line redrawn in place.
#pragma once

#include "ProgressDisplay.h"

namespace tool {

class TerminalDisplay final : public ProgressDisplay {
public:
    // A conversion: [####----]  42.0%  12.3 MiB/s  0:03 left
    // Uniting:      uniting: 12.3 MiB written  4.1 MiB/s  0:05 elapsed
    void update(const ProgressSample& sample) override;
    // Ends the line so that what follows starts on a line of its own.
    void finish(const Outcome& outcome) override;

private:
    bool drawn = false;
};

}  // namespace tool
