#pragma once
// Lean stand-ins for the converter and the logging service, linked into the
// benchmark in place of libtessel.so and libplinth.so. Unlike the test fakes
// they record nothing, so what is measured is the library, not bookkeeping.
#include <atomic>
#include <cstdint>

namespace bench {

// A job's source path chooses how its transcoder answers getProgress():
// a path containing kPollingMark answers 50 until the transcoder is closed,
// any other path answers 100 at once, so the job ends at its first poll.
inline constexpr const char* kPollingMark = "polling";

struct ConverterState {
    // Counted at each createTranscoder(); `lastCreateNs` is stored first
    // (steady clock), so a reader that sees the count change sees the time.
    std::atomic<uint64_t> creates{0};
    std::atomic<int64_t> lastCreateNs{0};
    std::atomic<int> liveTranscoders{0};
};
ConverterState& converter();

struct LoggerState {
    std::atomic<int> level{0};
    std::atomic<uint64_t> creates{0};
    std::atomic<uint64_t> addRefs{0};
    std::atomic<uint64_t> releases{0};
    std::atomic<uint64_t> writes{0};
    std::atomic<uint64_t> levelQueries{0};

    uint64_t calls() const {
        return creates.load() + addRefs.load() + releases.load() + writes.load() +
               levelQueries.load();
    }
};
LoggerState& logger();

// Steady clock in nanoseconds.
int64_t nowNs();

}  // namespace bench
