#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessel_duvu {

class MediaCallback;

// The open tasks' progress sinks by id, for queries that take no lock (the
// task table, TaskRegistry.h, stays what starts and closes work on; this is
// its mirror for readers).
//
// An open-addressing table of (id, sink) slots, an id's first slot chosen by
// its low bits: ids are handed out in order, so the tasks open at a time lie
// side by side. A slot is filled once and keeps its id: a close only empties
// its sink, so a reader never sees a slot pass from one task to another.
// Once filled slots would pass half the table, the open tasks move to a new
// table, published whole; the old one is handed back to be freed once no
// reader can still walk it (ReadSections.h).
//
// Threads: find() on any thread, inside a read section of the readers that
// guard the sinks and tables; every other member by a writer that holds the
// task table's lock.
//
// fork(): in the child the parent's tasks are never found, and the table the
// parent used is never freed (a section the forking thread had open may
// still walk it).
class TaskIndex {
public:
    // The first table: 1 KiB, so that the first start touches little new
    // memory. Every later table has at least kSmallestTable slots (64 KiB),
    // enough that starts and closes in turn move the open tasks to a new
    // table only once in some two thousand, and pass a query's slot as
    // rarely.
    static constexpr std::size_t kFirstTable = 64;
    static constexpr std::size_t kSmallestTable = 4096;

    TaskIndex() = default;
    ~TaskIndex();
    TaskIndex(const TaskIndex&) = delete;
    TaskIndex& operator=(const TaskIndex&) = delete;

    struct Slots;
    // A table taken out of use, to be freed after the readers.
    struct RetiredDeleter {
        void operator()(Slots* slots) const noexcept;
    };
    using Retired = std::unique_ptr<Slots, RetiredDeleter>;

    // The sink of open task `id`, or null. Inside a read section.
    MediaCallback* find(uint64_t id) const noexcept;

    // Makes sure `pending` more ids can be published without allocating.
    // Returns the table it replaced, if any. Throws std::bad_alloc, with
    // nothing changed, when no new table can be had.
    Retired makeRoom(std::size_t pending);
    // Publishes `sink` as task `id`'s, in room made before.
    void publish(uint64_t id, MediaCallback* sink) noexcept;
    // Takes task `id` out of reach of later finds.
    void withdraw(uint64_t id) noexcept;

    // In a forked child: ids up to `lastId` are the parent's.
    void adoptAfterFork(uint64_t lastId) noexcept;

private:
    // What finds read, on a cache line that publishing and withdrawing do
    // not write.
    alignas(64) std::atomic<Slots*> current_{nullptr};
    std::atomic<uint64_t> hiddenUpTo_{0};
    // The writer's.
    alignas(64) Slots* inherited_ = nullptr;  // in a forked child: the parent's table, freed with the index
    std::size_t filled_ = 0;  // slots of the current table that hold an id
    std::size_t open_ = 0;    // of them, those with a sink
};

}  // namespace tessel_duvu
