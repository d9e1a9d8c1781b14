// Progress where standard error is no terminal: a "progress: N%" line each
// time the whole percent changes. Uniting has no percent and shows nothing.
#pragma once

#include "ProgressDisplay.h"

namespace tool {

class LineDisplay final : public ProgressDisplay {
public:
    void update(const ProgressSample& sample) override;
    void finish(const Outcome&) override {}

private:
    int lastWhole = -1;
};

}  // namespace tool
