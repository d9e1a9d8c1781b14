#pragma once
// A mutex that knows whether the calling thread holds it. The fork handlers
// ask it: a fork() made by a signal handler that interrupted a thread inside
// a region this mutex guards must not wait for the lock that same thread
// holds (it would wait for good).
//
// The lock word is the holder's id: one compare-and-swap from "no thread" to
// the caller's id takes the mutex, one store of "no thread" gives it back.
// So at every instruction of the caller, whatever a signal interrupts, the
// word says exactly whether it holds the mutex: before the swap it does
// not, from the swap on it does, after the store it does not any more.
// Asking costs one relaxed load and is safe in a signal handler (a thread
// only ever reads its own id there if it stored it itself, so the load
// needs no stronger order). A forked child's thread keeps the id it had in
// the parent, so a step that the fork interrupted still holds the mutex in
// the child and gives it back there.
//
// A thread that finds the mutex held sleeps on a second word, `contended_`
// (AddressWait.h), which says that someone may sleep: it sets the word
// before each try, and the holder that gives the mutex back clears it and
// wakes one sleeper, which sets it again before its own next try, so the
// sleepers after it are woken in turn. Both words are read and written in
// one total order (sequentially consistent), so a holder that gives the
// mutex back either sees the sleeper's mark or the sleeper sees the mutex
// free.
#include <atomic>
#include <cstdint>
#include <thread>

#include "AddressWait.h"

namespace tessel_duvu {

class OwnedMutex;

// What OwnedMutex::wait() waits for: a change that notifyAll() announces.
class OwnedCondition {
public:
    OwnedCondition() = default;
    OwnedCondition(const OwnedCondition&) = delete;
    OwnedCondition& operator=(const OwnedCondition&) = delete;

    // Wakes every thread waiting on this condition.
    void notifyAll() noexcept {
        changes_.fetch_add(1, std::memory_order_seq_cst);
        wakeAll(changes_);
    }

private:
    friend class OwnedMutex;
    std::atomic<std::uint32_t> changes_{0};  // counts the notices
};

class OwnedMutex {
public:
    OwnedMutex() = default;
    OwnedMutex(const OwnedMutex&) = delete;
    OwnedMutex& operator=(const OwnedMutex&) = delete;

    void lock() noexcept {
        if (!tryTake()) {
            lockContended();
        }
    }
    bool try_lock() noexcept { return tryTake(); }
    void unlock() noexcept {
        owner_.store(std::thread::id(), std::memory_order_seq_cst);
        if (contended_.load(std::memory_order_seq_cst) != 0 &&
            contended_.exchange(0, std::memory_order_seq_cst) != 0) {
            wakeOne(contended_);
        }
    }

    // Whether the calling thread holds the mutex.
    bool heldHere() const noexcept {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Waits on `changed` until `ready()` holds. The caller holds the mutex
    // and holds it again when this returns; meanwhile it is given back (no
    // one's, or another thread's) and `ready()` is asked only with it held.
    // A notice after the mutex is given back is never missed: the count of
    // notices is read while it is still held.
    template <typename Ready>
    void wait(OwnedCondition& changed, Ready ready) {
        while (!ready()) {
            const std::uint32_t seen = changed.changes_.load(std::memory_order_seq_cst);
            unlock();
            waitWhileEquals(changed.changes_, seen);
            lock();
        }
    }

private:
    bool tryTake() noexcept {
        std::thread::id free;
        return owner_.compare_exchange_strong(free, std::this_thread::get_id(),
                                              std::memory_order_seq_cst,
                                              std::memory_order_relaxed);
    }
    void lockContended() noexcept {
        for (;;) {
            contended_.store(1, std::memory_order_seq_cst);
            if (tryTake()) {
                return;  // the mark stays: a sleeper may be left, woken at unlock
            }
            waitWhileEquals(contended_, 1);
        }
    }

    std::atomic<std::thread::id> owner_{};
    std::atomic<std::uint32_t> contended_{0};  // 1: a thread may sleep on it
#ifndef _WIN32
    static_assert(std::atomic<std::thread::id>::is_always_lock_free,
                  "the lock word is read in signal handlers");
#endif
};

}  // namespace tessel_duvu
