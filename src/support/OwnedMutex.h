#pragma once
// A mutex that knows whether the calling thread holds it. The fork handlers
// ask it: a fork() made by a signal handler that interrupted a thread inside
// a region this mutex guards must not wait for the lock that same thread
// holds (it would wait for good).
//
// The mark is the holder's id, written right after the lock is taken and
// cleared right before it is given back; asking costs one relaxed load and
// is safe in a signal handler. A thread only ever reads its own id there if
// it wrote it itself, so the load needs no stronger order.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessel_duvu {

class OwnedMutex {
public:
    OwnedMutex() = default;
    OwnedMutex(const OwnedMutex&) = delete;
    OwnedMutex& operator=(const OwnedMutex&) = delete;

    void lock() {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() noexcept {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

    // Whether the calling thread holds the mutex.
    bool heldHere() const noexcept {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Waits on `changed` until `ready()` holds. The caller holds the mutex;
    // it is given back while waiting, marked as no one's.
    template <typename Ready>
    void wait(std::condition_variable& changed, Ready ready) {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        while (!ready()) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            changed.wait(held);
            owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        held.release();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
#ifndef _WIN32
    static_assert(std::atomic<std::thread::id>::is_always_lock_free,
                  "the mark is read in signal handlers");
#endif
};

}  // namespace tessel_duvu
