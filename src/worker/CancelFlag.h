#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessel_duvu {

// A stop request that a waiting thread notices at once.
//
// set() is called from a host thread, isSet() and waitFor() from the worker's
// thread. Once set, the flag stays set.
class CancelFlag {
public:
    void set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            set_.store(true, std::memory_order_release);
        }
        changed_.notify_all();
    }

    bool isSet() const { return set_.load(std::memory_order_acquire); }

    // Sleeps for `period` or until the flag is set, whichever comes first.
    // Returns whether the flag is set.
    bool waitFor(std::chrono::milliseconds period) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, period, [this] { return isSet(); });
    }

private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace tessel_duvu
