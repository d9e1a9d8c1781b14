// Seconds since a command started.
#pragma once

#include <chrono>

namespace tool {

class Stopwatch {
public:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

private:
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

}  // namespace tool
