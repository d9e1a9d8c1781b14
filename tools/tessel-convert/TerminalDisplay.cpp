#include "TerminalDisplay.h"

#include "Units.h"

#if defined(_WIN32)
#include "WindowsConsole.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>

namespace tool {
namespace {

int terminalColumns() {
#if defined(_WIN32)
    return consoleColumns();
#else
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
#endif
}

std::string bar(double percent) {
    const int width = std::clamp(terminalColumns() - 46, 10, 50);
    const int filled = static_cast<int>(percent / 100.0 * width);
    std::string text(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(width - filled), '-');
    return "[" + text + "]";
}

}  // namespace

void TerminalDisplay::update(const ProgressSample& sample) {
    const ProgressFigures figures = figuresOf(sample);
    const std::string rate = figures.bytesPerSecond ? formatRate(*figures.bytesPerSecond) : "--.- B/s";
    std::string line;
    if (sample.percent) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%5.1f%%", *sample.percent);
        const std::string left = figures.secondsLeft ? formatDuration(*figures.secondsLeft) : "--:--";
        line = bar(*sample.percent) + " " + percent + "  " + rate + "  " + left + " left";
    } else {
        line = "uniting: " + formatBytes(sample.bytes) + " written  " + rate + "  " +
               formatDuration(sample.elapsedSeconds) + " elapsed";
    }
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    drawn = true;
}

void TerminalDisplay::finish(const Outcome&) {
    if (drawn) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        drawn = false;
    }
}

}  // namespace tool
