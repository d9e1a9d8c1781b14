// Progress for scripts and graphical front ends: one JSON object per line
// on standard output, each time the figures change, and a last one with the
// outcome.
//   {"percent":42.5,"elapsedSeconds":1.2,"secondsLeft":1.6,"bytesPerSecond":1048576,"bytes":1258291,"totalBytes":2960684}
//   {"outcome":"converted","code":0,"elapsedSeconds":2.9,"outputBytes":3000000,"outputComplete":true}
// Unknown figures are null (uniting has no percent and no time left). A
// write that fails (the reader went away) ends the writing; the command
// asks writeError() and ends.
#pragma once

#include "JsonHandle.h"
#include "ProgressDisplay.h"

#include <optional>

namespace tool {

class JsonDisplay final : public ProgressDisplay {
public:
    void update(const ProgressSample& sample) override;
    void finish(const Outcome& outcome) override;
    int writeError() const override { return error; }

private:
    void printLine(const JsonPtr& object);
    int error = 0;
    std::optional<double> lastPercent;
    double lastBytes = -1.0;
};

}  // namespace tool
