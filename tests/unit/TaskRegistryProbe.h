#pragma once
// The unit tests' view into a task registry: the table's length and room, a
// table that cannot grow, the mutex the factory is obtained under, and a
// step of the test's own run with the table held.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>

#include "api/TaskRegistry.h"
#include "worker/ConvertingThread.h"
#include "worker/MediaCallback.h"

namespace tessel_duvu {

class TaskRegistryProbe {
public:
    // Entries in the table: open tasks and emptied entries not yet dropped.
    static std::size_t entries(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        return registry.tasks.size();
    }
    // Entries the table has room for.
    static std::size_t room(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        return registry.tasks.capacity();
    }

    // While blocked, every start's reservation of room for its entry fails
    // (as when the table cannot grow): the reservation asks for more than
    // the table can ever hold. Only while no start is in progress.
    static void blockGrowth(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        registry.reservedEntries_ = registry.tasks.max_size();
    }
    static void unblockGrowth(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        registry.reservedEntries_ = 0;
    }

    static std::mutex& factoryMutex(TaskRegistry& registry) { return registry.factoryMutex_; }

    // Whether tasks closed on a worker thread wait to be freed.
    static bool anySetAside(TaskRegistry& registry) { return registry.aside_.anyWaiting(); }
    // How many wait (the ones a forked child inherited not counted), and
    // how many of those have a worker that has ended.
    static std::size_t setAside(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        return registry.aside_.tasks_.size() - registry.aside_.inherited_;
    }
    static std::size_t setAsideEnded(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        const auto& tasks = registry.aside_.tasks_;
        return static_cast<std::size_t>(std::count_if(
            tasks.begin() + static_cast<std::ptrdiff_t>(registry.aside_.inherited_), tasks.end(),
            [](const SinkPool::Sink& task) {
                return task->worker() == nullptr || task->worker()->hasEnded();
            }));
    }

    // Runs `step` on this thread with the table held, as a step of the
    // registry's own would.
    template <typename Step>
    static void withTableHeld(TaskRegistry& registry, Step step) {
        TaskRegistry::TableLock lock(registry);
        step();
    }
    // Whether this thread holds the table (inside such a step).
    static bool tableHeldHere(TaskRegistry& registry) { return registry.mutex_.heldHere(); }

    // The step of a start that takes room for its entry, with `step` run in
    // it: the step ends holding that room, which releaseRoom() gives back
    // (as the start does once its entry is in, or when it fails).
    template <typename Step>
    static void reservingRoom(TaskRegistry& registry, Step step) {
        TaskRegistry::TableLock lock(registry);
        ++registry.reservedEntries_;
        lock.holdsOwnReservation();
        step();
    }
    static void releaseRoom(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        registry.releaseRoom();
    }
    // Room held for starts whose thread is being made.
    static std::size_t reservations(TaskRegistry& registry) {
        TaskRegistry::TableLock lock(registry);
        return registry.reservedEntries_;
    }
};

}  // namespace tessel_duvu
