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
// the readers' sections, the deleter joins the sink's worker at once, then
// keeps the sink (out of the readers' reach by then) among the sinks
// retired; once kRetiredBatch of them wait, one wait for the sections that
// may still read them (ReadSections::awaitReaders) frees them all. So the
// closes of other tasks touch what a query reads only once a batch.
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

    // Frees the sinks retired, then gives the pool's memory back when no
    // sink is left (the library's teardown); the pool stays usable.
    void releaseUnused() noexcept;

    // Sinks retired before the free of a batch.
    static constexpr std::size_t kRetiredBatch = 256;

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
    // In the child, sinks retired before the fork stay where they are (a
    // query that the forking thread was making when a signal handler forked
    // may still read one); not when the forking thread's own step of the
    // pool was interrupted (`taken` false): that step goes on.
    void unlockAfterFork(bool taken, bool inChild = false) noexcept {
        if (taken) {
            if (inChild) {
                retiredCount_ = 0;
            }
            mutex_.unlock();
        }
    }

private:
    void* allocate();
    void deallocate(void* room) noexcept;
    // Destroys and frees `sink` once no section can read it.
    void retire(MediaCallback* sink) noexcept;
    // Destroys and frees `count` sinks that no section can read any more.
    void destroy(MediaCallback* const* sinks, std::size_t count) noexcept;

    ReadSections* const readers_;
    OwnedMutex mutex_;
    std::pmr::unsynchronized_pool_resource storage_;
    std::size_t live_ = 0;  // sinks made and not yet freed
    MediaCallback* retired_[kRetiredBatch] = {};  // guarded by mutex_
    std::size_t retiredCount_ = 0;
};

}  // namespace tessel_duvu
