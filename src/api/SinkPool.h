#pragma once
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>

#include "support/OwnedMutex.h"
#include "support/ReadSections.h"

namespace tessel_duvu {

class MediaCallback;

// Storage for the tasks' progress sinks, packed side by side: the sinks that
// queries read lie together however many tasks are open, instead of each one
// between the kilobytes of its worker's parameter blocks.
//
// Threads: make() and the deleter may run on any host thread. The pool's own
// mutex guards its storage only; a sink's destructor (which joins its worker)
// runs outside it. Queries read sinks without a lock (TaskIndex.h): given
// the readers' sections, the deleter first waits for every section that may
// still read the sink (the sink is out of their reach by then).
//
// Lifetime: the pool outlives every sink it made; freed room is reused.
class SinkPool {
public:
    class Deleter {
    public:
        explicit Deleter(SinkPool* pool = nullptr) noexcept : pool_(pool) {}
        void operator()(MediaCallback* sink) const noexcept;

    private:
        SinkPool* pool_;
    };
    using Sink = std::unique_ptr<MediaCallback, Deleter>;

    // `readers`, when given, guard the sinks (and outlive the pool).
    explicit SinkPool(ReadSections* readers = nullptr) noexcept : readers_(readers) {}
    SinkPool(const SinkPool&) = delete;
    SinkPool& operator=(const SinkPool&) = delete;

    // A fresh sink. Throws std::bad_alloc when no room can be had.
    Sink make();

    // Gives the pool's memory back when no sink is left (the library's
    // teardown); the pool stays usable.
    void releaseUnused() noexcept;

    // Around fork(): the pool is held while the process forks, so the child
    // finds it consistent and free. A thread that holds it already (a fork
    // made by a signal handler inside the pool's step) does not wait for it;
    // the step then ends in both processes. Whether it was taken.
    bool lockForFork() noexcept {
        if (mutex_.heldHere()) {
            return false;
        }
        mutex_.lock();
        return true;
    }
    void unlockAfterFork(bool taken) noexcept {
        if (taken) {
            mutex_.unlock();
        }
    }

private:
    void* allocate();
    void deallocate(void* room) noexcept;

    ReadSections* const readers_;
    OwnedMutex mutex_;
    std::pmr::unsynchronized_pool_resource storage_;
    std::size_t live_ = 0;  // sinks made and not yet freed
};

}  // namespace tessel_duvu
