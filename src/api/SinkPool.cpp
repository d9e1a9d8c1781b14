#include "SinkPool.h"

#include <new>

#include "worker/MediaCallback.h"

namespace tessel_duvu {

SinkPool::Sink SinkPool::make() {
    void* room = allocate();
    try {
        return Sink(new (room) MediaCallback(), Deleter(this));
    } catch (...) {
        deallocate(room);
        throw;
    }
}

void SinkPool::Deleter::operator()(MediaCallback* sink) const noexcept {
    sink->~MediaCallback();
    pool_->deallocate(sink);
}

void* SinkPool::allocate() {
    std::lock_guard<OwnedMutex> lock(mutex_);
    void* const room = storage_.allocate(sizeof(MediaCallback), alignof(MediaCallback));
    ++live_;
    return room;
}

void SinkPool::deallocate(void* room) noexcept {
    try {
        std::lock_guard<OwnedMutex> lock(mutex_);
        storage_.deallocate(room, sizeof(MediaCallback), alignof(MediaCallback));
        --live_;
    } catch (...) {
        // The mutex could not be taken: the room stays with the pool until
        // the pool goes.
    }
}

void SinkPool::releaseUnused() noexcept {
    try {
        std::lock_guard<OwnedMutex> lock(mutex_);
        if (live_ == 0) {
            storage_.release();
        }
    } catch (...) {
        // The mutex could not be taken: the memory stays with the pool.
    }
}

}  // namespace tessel_duvu
