#pragma once
// A waiter that passes no real time: it records every wait and either returns
// at once or holds the waiting thread: a worker's wait until its cancel flag
// is set, any other wait until the test releases it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "worker/CancelFlag.h"
#include "worker/Waiter.h"

namespace fake {

class FakeWaiter final : public tessel_duvu::Waiter {
public:
    enum class Mode { Immediate, Hold };

    explicit FakeWaiter(Mode mode = Mode::Immediate) : mode_(mode) {
        tessel_duvu::setWaiter(this);
    }
    ~FakeWaiter() override { tessel_duvu::setWaiter(nullptr); }

    void wait(std::chrono::milliseconds period, tessel_duvu::CancelFlag* cancel) override {
        std::unique_lock<std::mutex> lock(mutex_);
        waits_.push_back(period);
        changed_.notify_all();
        if (mode_ == Mode::Immediate) {
            return;
        }
        const std::size_t ticket = waits_.size();
        lock.unlock();
        if (cancel != nullptr) {
            // A worker's wait: held until its cancel flag is set, which
            // wakes it at once, as with the real waiter.
            while (!cancel->waitFor(std::chrono::hours(1))) {
            }
            return;
        }
        lock.lock();
        changed_.wait(lock, [&] { return released_ >= ticket; });
    }

    // Blocks the test until `count` waits have begun.
    void awaitWaits(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waits_.size() >= count; });
    }

    // Lets every wait begun so far, and the next `extra` ones, return.
    void release(std::size_t extra = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = waits_.size() + extra;
        changed_.notify_all();
    }

    std::vector<std::chrono::milliseconds> waits() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }

private:
    Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> waits_;
    std::size_t released_ = 0;
};

}  // namespace fake
