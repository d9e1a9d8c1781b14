#pragma once
#include <atomic>
#include <boost/container/flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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
// Storage: the table is kept sorted in one contiguous block (ids only grow,
// so a start appends) and the sinks sit side by side in a pool, which keeps
// lookups flat as the table grows.
//
// Lifetime: destroying the registry (library unload) cancels, joins and frees
// every task still registered. The factory is never released.
class TaskRegistry {
public:
    TaskRegistry();
    ~TaskRegistry();

    TaskRegistry(const TaskRegistry&) = delete;
    TaskRegistry& operator=(const TaskRegistry&) = delete;

    // tessel_conv_raw: starts a conversion and writes its new id.
    int startConversion(const char16_t* sourcePath, const char16_t* destinationPath,
                        const char* argumentsJson, TaskId* taskID);
    // tessel_conv_getProgress_raw.
    int queryProgress(TaskId taskID, double* progress, int* errorCode);
    // tessel_conv_close_raw.
    int closeTask(TaskId taskID);

private:
    friend class TaskRegistryProbe;  // the unit tests' view of the table
    class EntryReservation;
    using Table = boost::container::flat_map<TaskId, SinkPool::Sink>;

    // The entry of `taskID`, or tasks.end(). Caller holds mutex_.
    Table::iterator findTask(TaskId taskID);
    // Drops a closed task's emptied entry, now or later. Caller holds mutex_.
    void forgetEntry(Table::iterator entry);

    // The factory shared by all tasks, obtained by the first start that can
    // have one; null when the converter delivers none.
    IFactoryConv* sharedFactory();

    SinkPool sinks_;  // before the table: outlives every sink in it
    std::mutex mutex_;
    Table tasks;
    std::size_t reservedEntries_ = 0;  // room held for starts whose thread is being made
    std::size_t emptiedEntries_ = 0;   // entries of closed tasks still in the table
    TaskId lastTaskId = 0;

    std::mutex factoryMutex_;
    std::atomic<IFactoryConv*> factory{nullptr};
};

// The one registry of the loaded library.
TaskRegistry& taskRegistry();

}  // namespace tessel_duvu
