// Durations, sizes and rates as people read them.
#pragma once

#include <string>

namespace tool {

// "m:ss", or "h:mm:ss" from an hour on.
std::string formatDuration(double seconds);

// "512 B", "300.0 KiB", "12.5 MiB", "1.2 GiB".
std::string formatBytes(double bytes);

// formatBytes of one second's worth, with "/s".
std::string formatRate(double bytesPerSecond);

}  // namespace tool
