// The task table's teardown, at process exit or when the library is unloaded
// before any task has pinned it (ModuleLifetime.h), and the one registry of
// the loaded library that it ends.
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

#include "ForkHandlers.h"
#include "ModuleLifetime.h"
#include "TaskRegistry.h"
#include "support/CancellationHeld.h"
#include "worker/ConvertingThread.h"
#include "worker/MediaCallback.h"

namespace tessel_duvu {

// Windows, at process exit (ModuleLifetime.h): Windows has ended every other
// thread, a start making its thread among them, and the loader lock is held.
// Nothing is waited for, no worker joined, no converter called: the tasks
// are abandoned with the process, and later calls refused.
void TaskRegistry::abandonAtExit() noexcept {
    closed_.store(true, std::memory_order_seq_cst);
    for (auto& entry : tasks) {
        static_cast<void>(entry.second.release());
    }
    aside_.abandon();
}

SinkPool::Sink TaskRegistry::takeLastTask() {
    SinkPool::Sink last;
    while (!tasks.empty() && tasks.rbegin()->first > inheritedUpTo_) {
        last = std::move(tasks.rbegin()->second);
        tasks.erase(std::prev(tasks.end()));
        if (last) {
            return last;
        }
    }
    return aside_.takeLast();
}

void TaskRegistry::tearDown() noexcept {
    if (!teardownMayJoinWorkers()) {
        abandonAtExit();
        return;
    }
    // The exiting or unloading thread is not cancelled halfway through.
    const CancellationHeld uncancelled;
    // On a worker's own thread (a converter ended the process from inside a
    // call) no worker is waited for: each is only told to stop.
    const bool onWorkerThread = ConvertingThread::onWorkerThread();
    {
        TableLock lock(*this);
        closed_.store(true, std::memory_order_seq_cst);
        // A start that holds room is making its thread: it is registered
        // right after, then stopped here with the others.
        lock.waitUntil(roomReleased_, [this] { return reservedEntries_ == 0; });
        for (auto entry = tasks.upper_bound(inheritedUpTo_); entry != tasks.end(); ++entry) {
            if (entry->second && entry->second->worker() != nullptr) {
                entry->second->worker()->requestCancel();
            }
        }
    }
    if (onWorkerThread) {
        return;
    }
    for (;;) {
        SinkPool::Sink ending;
        {
            TableLock lock(*this);
            ending = takeLastTask();
        }
        if (!ending) {
            break;
        }
        ending.reset();  // joins its worker
    }
    {
        TableLock lock(*this);
        if (inheritedUpTo_ == 0) {
            Table().swap(tasks);
        }
        aside_.releaseStorage();
    }
    sinks_.releaseUnused();
}

namespace {

// The registry's own storage: never destroyed, so a call that comes while
// the process exits finds a registry, torn down, and is refused.
alignas(TaskRegistry) unsigned char registryStorage[sizeof(TaskRegistry)];

// Tears the registry down when the library is unloaded or the process exits.
class TeardownAtExit {
public:
    explicit TeardownAtExit(TaskRegistry& registry) : registry_(registry) {}
    ~TeardownAtExit() { registry_.tearDown(); }
    TeardownAtExit(const TeardownAtExit&) = delete;
    TeardownAtExit& operator=(const TeardownAtExit&) = delete;

private:
    TaskRegistry& registry_;
};

}  // namespace

TaskRegistry& taskRegistry() {
    static TaskRegistry* const registry = [] {
        TaskRegistry* const made = new (registryStorage) TaskRegistry();
        installForkHandlers(*made);
        return made;
    }();
    static const TeardownAtExit teardown(*registry);
    return *registry;
}

}  // namespace tessel_duvu
