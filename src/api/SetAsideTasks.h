#pragma once
#include <atomic>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "SinkPool.h"

namespace tessel_duvu {

// Tasks closed on a worker thread (a converter calling back in) that are not
// yet joined: such a close never waits for a worker, so the task is
// cancelled and kept here until a host thread can join it, at its next start
// or close once the worker has ended, or at teardown.
//
// Threads: the caller holds the task table's lock for every member but
// anyWaiting(), which any thread may ask without it. Nothing here joins a
// worker: what is taken out is freed by the caller, outside the lock.
//
// fork(): the tasks kept when the process forks are the parent's; in the
// child they stay where they are, never taken out.
//
// Storage: drawn from the memory resource that is the default when the
// registry is made, as the sinks' pool is (SinkPool.h); room for the next
// task is had before a task is cancelled, so running out of memory leaves
// the task as it was.
class SetAsideTasks {
public:
    SetAsideTasks() = default;
    SetAsideTasks(const SetAsideTasks&) = delete;
    SetAsideTasks& operator=(const SetAsideTasks&) = delete;

    // Cancels `task`'s worker and takes the task over. Throws std::bad_alloc,
    // with `task` untouched and not cancelled, when there is no room.
    void keep(SinkPool::Sink& task);

    // Whether any task of this process is kept (a hint, read without the lock).
    bool anyWaiting() const noexcept { return waiting_.load(std::memory_order_relaxed) != 0; }

    // A task whose worker has ended, taken out; empty when there is none.
    SinkPool::Sink takeEnded();
    // The last task kept, taken out; empty when none is left.
    SinkPool::Sink takeLast();

    // Gives the storage back once nothing is left (teardown).
    void releaseStorage();
    // In a forked child: every task kept so far is the parent's.
    void inheritAll() noexcept;
    // Every task let go without being freed (a Windows process's exit).
    void abandon() noexcept;

private:
    void countWaiting() noexcept {
        waiting_.store(tasks_.size() - inherited_, std::memory_order_relaxed);
    }

    friend class TaskRegistryProbe;  // the unit tests' view

    std::pmr::vector<SinkPool::Sink> tasks_;  // the parent's first, in a forked child
    std::size_t inherited_ = 0;
    std::atomic<std::size_t> waiting_{0};  // tasks_.size() - inherited_
};

}  // namespace tessel_duvu
