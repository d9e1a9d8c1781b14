#include "ProgressDisplay.h"

#include "JsonDisplay.h"
#include "LineDisplay.h"
#include "TerminalDisplay.h"

#if defined(_WIN32)
#include "WindowsConsole.h"
#else
#include <unistd.h>
#endif

namespace tool {
namespace {

// Figures from less than this are noise.
constexpr double kSteadySeconds = 0.2;

class SilentDisplay final : public ProgressDisplay {
public:
    void update(const ProgressSample&) override {}
    void finish(const Outcome&) override {}
};

}  // namespace

ProgressFigures figuresOf(const ProgressSample& sample) {
    ProgressFigures figures;
    if (sample.elapsedSeconds < kSteadySeconds || sample.bytes <= 0.0) {
        return figures;
    }
    figures.bytesPerSecond = sample.bytes / sample.elapsedSeconds;
    if (sample.percent && *sample.percent > 0.0) {
        figures.secondsLeft = (100.0 - *sample.percent) * sample.elapsedSeconds / *sample.percent;
    }
    return figures;
}

std::unique_ptr<ProgressDisplay> makeProgressDisplay(ProgressMode mode) {
    switch (mode) {
        case ProgressMode::Json: return std::make_unique<JsonDisplay>();
        case ProgressMode::None: return std::make_unique<SilentDisplay>();
        case ProgressMode::Automatic: break;
    }
#if defined(_WIN32)
    const bool terminal = standardErrorIsConsole();
#else
    const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    if (terminal) {
        return std::make_unique<TerminalDisplay>();
    }
    return std::make_unique<LineDisplay>();
}

}  // namespace tool
