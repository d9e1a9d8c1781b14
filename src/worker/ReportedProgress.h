#pragma once
#include <atomic>

namespace tessel_duvu {

// What a task's worker last reported: progress, error code, finished.
//
// Threads: the reports arrive on the worker's thread, read() runs on host
// threads. Each report is one atomic store; finishing is a release store and
// read() loads the finished flag first, with acquire order: a reader that
// sees the task finished also sees the error code stored before.
//
// `Atomic` is std::atomic; the unit tests put a model of the memory orders
// in its place to check that pairing.
template <template <typename> class Atomic = std::atomic>
class ReportedProgress {
public:
    struct Reading {
        double progress;
        int errorCode;
    };

    void progress(double percent) { progress_.store(percent, std::memory_order_release); }
    void error(int code) { errorCode_.store(code, std::memory_order_release); }
    void finish() { finished_.store(true, std::memory_order_release); }

    // Progress is 100.0 once finished, else the last reported percent.
    Reading read() const {
        const bool finished = finished_.load(std::memory_order_acquire);
        const int code = errorCode_.load(std::memory_order_acquire);
        const double progress = finished ? 100.0 : progress_.load(std::memory_order_acquire);
        return {progress, code};
    }

private:
    Atomic<double> progress_{0.0};
    Atomic<int> errorCode_{0};
    Atomic<bool> finished_{false};
};

}  // namespace tessel_duvu
