/*
 * Formats numbers for progress and closing lines, and accepts any double: NaN, infinities and
 * negative values come out as zero. formatRate builds on formatBytes and so shares its units and
 * its handling of such values.
 */
#include "Units.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tool {

std::string formatDuration(double seconds) {
    // Rounded to whole seconds before it is split, so 59.6 gives 60 and then "1:00", never "0:60".
    const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string formatBytes(double bytes) {
    constexpr std::array<const char*, 5> kUnits{{"KiB", "MiB", "GiB", "TiB", "PiB"}};
    char text[32];
    if (!std::isfinite(bytes) || bytes < 1024.0) {
        std::snprintf(text, sizeof text, "%.0f B", std::isfinite(bytes) && bytes > 0 ? bytes : 0.0);
        return text;
    }
    std::size_t unit = 0;
    double value = bytes / 1024.0;
    // Stops at the last unit, so larger values stay in PiB. 13107200 bytes are 12800 KiB, then
    // 12.5 MiB.
    while (value >= 1024.0 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string formatRate(double bytesPerSecond) {
    return formatBytes(bytesPerSecond) + "/s";
}

}  // namespace tool
