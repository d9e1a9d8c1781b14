// Progress for scripts and graphical front ends: one JSON object per line
// on standard output, each time the figures change, and a last one with the
// outcome.
//   {"percent":42.5,"elapsedSeconds":1.2,"secondsLeft":1.6,"bytesPerSecond":1048576,"bytes":1258291}
//   {"outcome":"converted","code":0,"elapsedSeconds":2.9,"outputBytes":3000000,"outputComplete":true}
// Unknown figures are null (uniting has no percent and no time left).
#pragma once

#include "ProgressDisplay.h"

#include <optional>

namespace tool {

class JsonDisplay final : public ProgressDisplay {
public:
    void update(const ProgressSample& sample) override;
    void finish(const Outcome& outcome) override;

private:
    std::optional<double> lastPercent;
    double lastBytes = -1.0;
};

}  // namespace tool
