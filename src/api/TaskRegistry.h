#pragma once
#include <atomic>
#include <boost/container/flat_map.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "SinkPool.h"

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
// cancelled at once, and the task is kept aside until a host thread can join
// it, at its next start or close once the worker has ended, or at teardown.
//
// Storage: the table is kept sorted in one contiguous block (ids only grow,
// so a start appends) and the sinks sit side by side in a pool, which keeps
// lookups flat as the table grows.
//
// Lifetime: tearDown() (library unload or process exit) refuses every later
// call, waits for starts that are making their thread, then cancels, joins
// and frees every task still registered or kept aside; the object itself
// stays usable, so a call that comes during or after teardown is answered
// (100006) without touching freed state. The factory is never released.
//
// fork(): the fork handlers hold the table while the process forks; the
// child inherits no task (ids of the parent's tasks are unknown there and
// never issued again) and never touches the parent's workers.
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
    // have ended (on a worker's own thread it only cancels them).
    void tearDown() noexcept;

    // The fork handlers: before the fork, then in the parent and the child.
    void prepareFork() noexcept;
    void resumeParent() noexcept;
    void resumeChild() noexcept;

private:
    friend class TaskRegistryProbe;  // the unit tests' view of the table
    class EntryReservation;
    using Table = boost::container::flat_map<TaskId, SinkPool::Sink>;

    // The entry of `taskID`, or tasks.end(). Caller holds mutex_.
    Table::iterator findTask(TaskId taskID);
    // Drops a closed task's emptied entry, now or later. Caller holds mutex_.
    void forgetEntry(Table::iterator entry);
    // Gives back a start's room. Caller holds mutex_.
    void releaseRoom();
    // Keeps a closed task aside for a later join. Caller holds mutex_.
    void keepAside(Table::iterator entry);
    // Frees the tasks kept aside whose workers have ended. Host threads only.
    void freeEndedTasksAside();
    // The last registered task or the last kept aside, taken out. Caller
    // holds mutex_.
    SinkPool::Sink takeLastTask();

    // The factory shared by all tasks, obtained by the first start that can
    // have one; null when the converter delivers none.
    IFactoryConv* sharedFactory();

    SinkPool sinks_;  // before the table: outlives every sink in it
    std::mutex mutex_;
    std::condition_variable roomReleased_;  // teardown waits for reservations
    Table tasks;
    std::vector<SinkPool::Sink> aside_;    // closed on a worker thread, not yet joined
    std::atomic<std::size_t> asideCount_{0};
    std::size_t reservedEntries_ = 0;  // room held for starts whose thread is being made
    std::size_t emptiedEntries_ = 0;   // entries of closed tasks still in the table
    TaskId lastTaskId = 0;
    // In a forked child: the parent's tasks (ids up to this one, the first
    // entries aside) stay where they are, unknown and never touched.
    TaskId inheritedUpTo_ = 0;
    std::size_t inheritedAside_ = 0;
    std::atomic<bool> closed_{false};  // torn down; written under mutex_

    std::mutex factoryMutex_;
    std::atomic<IFactoryConv*> factory{nullptr};
};

// The one registry of the loaded library: made on first use with its fork
// handlers, torn down at unload or exit, never destroyed.
TaskRegistry& taskRegistry();

}  // namespace tessel_duvu
