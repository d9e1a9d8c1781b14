#pragma once
#include <atomic>
#include <boost/container/flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "SetAsideTasks.h"
#include "SinkPool.h"
#include "support/OwnedMutex.h"

class IFactoryConv;

namespace tessel_duvu {

class MediaCallback;

using TaskId = uint64_t;

// The library's task table: every started task that is not yet closed, the
// last id handed out, and the converter factory shared by all tasks.
//
// Threads: every operation may run on any host thread at any time. The table
// mutex guards the table alone (find, insert, erase, the id counter) and is
// never held across a converter call, a thread's creation or a worker's join,
// so a start or a close never holds up queries, starts or closes of other
// tasks. The factory is obtained under a mutex of its own.
//
// Re-entry: a converter call that a worker makes may call back in on the
// worker's thread. A close made there never waits for a worker (that could
// be its own thread, or one waiting for it): the id is forgotten and the task
// cancelled at once, and the task is set aside (SetAsideTasks.h).
//
// Storage: the table is kept sorted in one contiguous block (ids only grow,
// so a start appends) and the sinks sit side by side in a pool, which keeps
// lookups flat as the table grows.
//
// Lifetime (Teardown.cpp): tearDown() (process exit, or unloading before any
// task has pinned the library: ModuleLifetime.h) refuses every later
// call, waits for starts that are making their thread, then cancels, joins
// and frees every task still registered or kept aside; the object itself
// stays usable, so a call that comes during or after teardown is answered
// (100006) without touching freed state. The factory is never released.
// On Windows at process exit the tasks are abandoned instead: see
// ModuleLifetime.h.
//
// fork(): the fork handlers hold the table while the process forks; the
// child inherits no task (ids of the parent's tasks are unknown there and
// never issued again) and never touches the parent's workers. A fork made by
// a signal handler on a thread that holds the table already does not wait
// for it: the child then takes its state over when that thread's locked
// step has ended.
class TaskRegistry {
public:
    TaskRegistry();
    ~TaskRegistry();  // tearDown()

    TaskRegistry(const TaskRegistry&) = delete;
    TaskRegistry& operator=(const TaskRegistry&) = delete;

    // tessel_conv_raw: starts a conversion and writes its new id.
    int startConversion(const char16_t* sourcePath, const char16_t* destinationPath,
                        const char* argumentsJson, TaskId* taskID);
    // tessel_conv_getProgress_raw.
    int queryProgress(TaskId taskID, double* progress, int* errorCode);
    // tessel_conv_close_raw.
    int closeTask(TaskId taskID);

    // Ends every task; later calls are refused. Blocks until the workers
    // have ended (on a worker's own thread it only cancels them; while a
    // Windows process exits it abandons them, ModuleLifetime.h).
    void tearDown() noexcept;

    // The fork handlers: before the fork, then in the parent and the child.
    void prepareFork() noexcept;
    void resumeParent() noexcept;
    void resumeChild() noexcept;

private:
    friend class TaskRegistryProbe;  // the unit tests' view of the table

    // Teardown while a Windows process exits: nothing joined or waited for.
    void abandonAtExit() noexcept;
    class EntryReservation;
    class TableLock;
    using Table = boost::container::flat_map<TaskId, SinkPool::Sink>;

    // The entry of `taskID`, or tasks.end(). Caller holds mutex_.
    Table::iterator findTask(TaskId taskID);
    // Drops a closed task's emptied entry, now or later. Caller holds mutex_.
    void forgetEntry(Table::iterator entry);
    // Gives back a start's room. Caller holds mutex_.
    void releaseRoom();
    // Sets a task closed on a worker thread aside. Caller holds mutex_.
    void keepAside(Table::iterator entry);
    // Frees the tasks set aside whose workers have ended. Host threads only.
    void freeEndedTasksAside();
    // The last registered task or the last set aside, taken out. Caller
    // holds mutex_.
    SinkPool::Sink takeLastTask();
    // In a forked child: the parent's tasks become unknown, the starts of
    // other threads are forgotten (the forking thread's own `ownReservations`
    // stay). Caller holds mutex_.
    void adoptForkedState(std::size_t ownReservations) noexcept;

    // The factory shared by all tasks, obtained by the first start that can
    // have one; null when the converter delivers none.
    IFactoryConv* sharedFactory();

    SinkPool sinks_;  // before the table: outlives every sink in it
    OwnedMutex mutex_;
    OwnedCondition roomReleased_;  // teardown waits for reservations
    Table tasks;
    SetAsideTasks aside_;  // closed on a worker thread, not yet joined
    std::size_t reservedEntries_ = 0;  // room held for starts whose thread is being made
    std::size_t emptiedEntries_ = 0;   // entries of closed tasks still in the table
    TaskId lastTaskId = 0;
    // In a forked child: the parent's tasks (ids up to this one, the first
    // entries aside) stay where they are, unknown and never touched.
    TaskId inheritedUpTo_ = 0;
    // Around a fork: which locks the handler took itself (not those that the
    // forking thread held already), and, in the child, whether the state is
    // still to be taken over when the forking thread gives the table back.
    bool forkTookTable_ = false;
    bool forkTookPool_ = false;
    // Written by the fork handler in the child, on the thread whose step it
    // interrupted: in the parent it is never set.
    std::atomic<bool> forkedWhileHeld_{false};
    std::atomic<bool> closed_{false};  // torn down; written under mutex_

    std::mutex factoryMutex_;
    std::atomic<IFactoryConv*> factory{nullptr};
};

// Holds the table for one step. A fork made meanwhile by a signal handler on
// this thread left the child's state to be taken over here, at the end of
// the step, when the table is consistent again. The signal may come at any
// instruction, also after the last look and before the table is given
// back: so the child looks once more after giving it back, and then takes
// the table again to take the state over. (A fork once the table is given
// back takes the table itself and takes the state over at once.)
class TaskRegistry::TableLock {
public:
    explicit TableLock(TaskRegistry& registry) : registry_(registry) { registry_.mutex_.lock(); }
    ~TableLock() {
        adoptIfForked();
        registry_.mutex_.unlock();
        if (registry_.forkedWhileHeld_.load(std::memory_order_relaxed)) {
            registry_.mutex_.lock();
            adoptIfForked();
            registry_.mutex_.unlock();
        }
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // The step ends holding room for this thread's own start.
    void holdsOwnReservation() noexcept { ownReservations_ = 1; }

    // Waits until `ready()` holds, the table given back meanwhile.
    template <typename Ready>
    void waitUntil(OwnedCondition& changed, Ready ready) {
        registry_.mutex_.wait(changed, std::move(ready));
    }

private:
    void adoptIfForked() noexcept {
        if (registry_.forkedWhileHeld_.load(std::memory_order_relaxed)) {
            registry_.adoptForkedState(ownReservations_);
        }
    }

    TaskRegistry& registry_;
    std::size_t ownReservations_ = 0;
};

// The one registry of the loaded library: made on first use with its fork
// handlers, torn down at unload or exit, never destroyed.
TaskRegistry& taskRegistry();

}  // namespace tessel_duvu
