/*
 * Lays out one progress line within a given number of columns. It turns the sample into text
 * fields first, reserves room for the percent and the narrowest bar, adds fields by rank while
 * they fit, and gives the columns left over to the bar. Nothing is kept between calls, so a
 * changed width takes effect with the next line.
 */
#include "BarLayout.h"

#include "Units.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace tool {
namespace {

constexpr std::size_t kNarrowestBar = 5;   // inside the brackets
constexpr std::size_t kWidestBar = 40;

std::string percentText(const ProgressFigures& figures) {
    if (!figures.percent) {
        return " --.-%";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%s%.1f%%", figures.estimated ? "~" : "", *figures.percent);
    std::string out = text;
    // Padding to six characters, the width of "100.0%", keeps the text after it from shifting as
    // the percent grows: "42.0%" gets one leading space.
    return std::string(out.size() < 6 ? 6 - out.size() : 0, ' ') + out;
}

std::string bar(double percent, std::size_t inside) {
    // The product is cut, not rounded: 42% of 40 cells is 16.8 and fills 16, and 99.9% still
    // leaves one cell open. Clamping keeps a percent outside 0 to 100 from giving a negative or
    // oversized count.
    const std::size_t filled =
        std::min(inside, static_cast<std::size_t>(std::clamp(percent, 0.0, 100.0) / 100.0 * static_cast<double>(inside)));
    return "[" + std::string(filled, '#') + std::string(inside - filled, '-') + "]";
}

}  // namespace

std::string progressLine(const ProgressSample& sample, int columns) {
    // The test also covers zero and negative widths, where the subtraction would wrap to a huge
    // unsigned number.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    const ProgressFigures figures = figuresOf(sample);
    const std::string percent = percentText(figures);

    // The figures after the percent, in the order shown, with the rank in
    // which each is dropped when room is short (the highest first).
    struct Field {
        std::string text;
        int rank;
        bool shown;
    };
    std::array<Field, 4> fields{{
        {formatBytes(sample.bytes) + (sample.totalBytes > 0.0 ? " of " + formatBytes(sample.totalBytes) : ""), 3,
         false},
        {figures.bytesPerSecond ? formatRate(*figures.bytesPerSecond) : "--.- B/s", 2, false},
        {formatDuration(sample.elapsedSeconds) + " elapsed", 4, false},
        {(figures.secondsLeft ? formatDuration(*figures.secondsLeft) : "--:--") + " left", 1, false},
    }};
    if (percent.size() > room) {
        // The whole percent, if even that fits.
        char whole[16];
        std::snprintf(whole, sizeof whole, "%s%.0f%%", figures.estimated ? "~" : "", figures.percent.value_or(0.0));
        return std::strlen(whole) <= room ? std::string(whole) : std::string();
    }
    // Bar and percent first, then each field in rank order while it fits.
    const bool barFits = percent.size() + 1 + kNarrowestBar + 2 <= room;
    // The 1 is the space after the bar and the 2 its brackets, so with a six-character percent the
    // bar needs a room of 14.
    std::size_t used = percent.size() + (barFits ? 1 + kNarrowestBar + 2 : 0);
    for (int rank = 1; rank <= 4; ++rank) {
        for (Field& field : fields) {
            // The extra 2 pays for the gap before the field. A field that does not fit is skipped
            // without ending the search, so a shorter one of a later rank may still be shown.
            if (field.rank == rank && used + 2 + field.text.size() <= room) {
                field.shown = true;
                used += 2 + field.text.size();
            }
        }
    }
    std::string line;
    if (barFits) {
        // The bar's minimum is already counted in used, which never exceeds room, so the
        // difference is pure surplus. With 80 columns, room is 79; if 72 are used, the bar gets 5
        // + 7 = 12 cells.
        const std::size_t inside = std::min(kWidestBar, kNarrowestBar + (room - used));
        line = bar(figures.percent.value_or(0.0), inside) + " ";
    }
    line += percent;
    for (const Field& field : fields) {
        if (field.shown) {
            line += "  " + field.text;
        }
    }
    return line;
}

}  // namespace tool
