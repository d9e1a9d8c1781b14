#include "SinkPool.h"

#include <algorithm>
#include <new>
#include <utility>

#include "worker/MediaCallback.h"

namespace tessel_duvu {

namespace {

// Each sink has a cache line of its own: the line a query reads is written
// only by its own task's reports, never by the start, the reports or the
// close of a neighbour (nor by the pool's bookkeeping of a freed neighbour).
// A line of padding follows each sink: the pool keeps its bookkeeping of a
// chunk (which every allocation and free in it writes) right after the
// chunk's last room.
constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kRoomAlign = std::max(kCacheLine, alignof(MediaCallback));
constexpr std::size_t kRoomSize =
    (sizeof(MediaCallback) + kRoomAlign - 1) / kRoomAlign * kRoomAlign + kCacheLine;

}  // namespace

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
    if (pool_->readers_ != nullptr) {
        pool_->retire(sink);
        return;
    }
    pool_->destroy(&sink, 1);
}

void SinkPool::retire(MediaCallback* sink) noexcept {
    sink->releaseWorker();  // a close ends with its worker joined
    MediaCallback* batch[kRetiredBatch];
    std::size_t count = 0;
    try {
        std::lock_guard<OwnedMutex> lock(mutex_);
        retired_[retiredCount_++] = sink;
        if (retiredCount_ < kRetiredBatch) {
            return;
        }
        count = std::exchange(retiredCount_, 0);
        std::copy(retired_, retired_ + count, batch);
    } catch (...) {
        // The mutex could not be taken: this sink goes alone.
        batch[0] = sink;
        count = 1;
    }
    readers_->awaitReaders();
    destroy(batch, count);
}

void SinkPool::destroy(MediaCallback* const* sinks, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        sinks[i]->~MediaCallback();
        deallocate(sinks[i]);
    }
}

void* SinkPool::allocate() {
    std::lock_guard<OwnedMutex> lock(mutex_);
    void* const room = storage_.allocate(kRoomSize, kRoomAlign);
    ++live_;
    return room;
}

void SinkPool::deallocate(void* room) noexcept {
    try {
        std::lock_guard<OwnedMutex> lock(mutex_);
        storage_.deallocate(room, kRoomSize, kRoomAlign);
        --live_;
    } catch (...) {
        // The mutex could not be taken: the room stays with the pool until
        // the pool goes.
    }
}

void SinkPool::releaseUnused() noexcept {
    MediaCallback* batch[kRetiredBatch];
    std::size_t count = 0;
    try {
        std::lock_guard<OwnedMutex> lock(mutex_);
        count = std::exchange(retiredCount_, 0);
        std::copy(retired_, retired_ + count, batch);
    } catch (...) {
        // The mutex could not be taken: the retired sinks wait on.
    }
    if (count != 0) {
        readers_->awaitReaders();
        destroy(batch, count);
    }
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
