#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tessel_duvu {

// What a wait does between its check of the flag and its sleep, with the
// flag's mutex held: nothing. The unit tests put a step of their own there
// (a set arriving in that window must still wake the wait).
struct NothingBeforeSleep {
    void operator()(std::mutex& /*held*/) const {}
};

// A stop request that a waiting thread notices at once.
//
// set() is called from a host thread, isSet() and waitFor() from the worker's
// thread. Once set, the flag stays set.
template <typename BeforeSleep = NothingBeforeSleep>
class BasicCancelFlag : private BeforeSleep {
public:
    BasicCancelFlag() = default;
    explicit BasicCancelFlag(BeforeSleep beforeSleep) : BeforeSleep(std::move(beforeSleep)) {}

    void set() {
        // Stored under the mutex: a wait that has checked the flag but not
        // yet gone to sleep holds it, so this notify cannot fall before it.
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
        const auto deadline = std::chrono::steady_clock::now() + period;
        while (!isSet()) {
            BeforeSleep::operator()(mutex_);
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
                return isSet();
            }
        }
        return true;
    }

private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The library's flag.
class CancelFlag final : public BasicCancelFlag<> {};

}  // namespace tessel_duvu
