#include "TaskIndex.h"

#include <algorithm>

namespace tessel_duvu {

namespace {

constexpr std::size_t kCacheLine = 64;

}  // namespace

// The table and its slots each start a cache line of their own: what a query
// reads of them shares no line with memory that the allocator hands to
// anything else (a start's or a close's allocations beside it).
struct alignas(kCacheLine) TaskIndex::Slots {
    struct Slot {
        std::atomic<uint64_t> id{0};
        std::atomic<MediaCallback*> sink{nullptr};
    };
    static constexpr std::size_t kPerLine = kCacheLine / sizeof(Slot);
    struct alignas(kCacheLine) Line {
        Slot slot[kPerLine];
    };
    static_assert(kFirstTable % kPerLine == 0 && kSmallestTable % kPerLine == 0);

    explicit Slots(std::size_t count)
        : mask(count - 1), lines(new Line[count / kPerLine]) {}

    Slot& slot(std::size_t at) const noexcept { return lines[at / kPerLine].slot[at % kPerLine]; }

    std::size_t size() const noexcept { return mask + 1; }
    // The slot that holds `id`, or else the empty slot where it would go.
    // For the writer, which alone fills slots.
    Slot& probe(uint64_t id) const noexcept {
        for (std::size_t at = static_cast<std::size_t>(id) & mask;; at = (at + 1) & mask) {
            Slot& candidate = slot(at);
            const uint64_t held = candidate.id.load(std::memory_order_relaxed);
            if (held == id || held == 0) {
                return candidate;
            }
        }
    }

    const std::size_t mask;
    const std::unique_ptr<Line[]> lines;
};

void TaskIndex::RetiredDeleter::operator()(Slots* slots) const noexcept { delete slots; }

// No section is open once the index goes: the parent's table goes with it.
TaskIndex::~TaskIndex() {
    Slots* const slots = current_.load(std::memory_order_relaxed);
    if (slots != inherited_) {
        delete slots;
    }
    delete inherited_;
}

MediaCallback* TaskIndex::find(uint64_t id) const noexcept {
    if (id == 0 || id <= hiddenUpTo_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    const Slots* const slots = current_.load(std::memory_order_acquire);
    if (slots == nullptr) {
        return nullptr;
    }
    for (std::size_t at = static_cast<std::size_t>(id) & slots->mask;; at = (at + 1) & slots->mask) {
        const Slots::Slot& slot = slots->slot(at);
        const uint64_t held = slot.id.load(std::memory_order_acquire);
        if (held == id) {
            return slot.sink.load(std::memory_order_acquire);
        }
        if (held == 0) {
            return nullptr;
        }
    }
}

TaskIndex::Retired TaskIndex::makeRoom(std::size_t pending) {
    Slots* const old = current_.load(std::memory_order_relaxed);
    if (old != nullptr && 2 * (filled_ + pending) <= old->size()) {
        return Retired();
    }
    // At most a quarter full once the open tasks have moved: as many starts
    // again as tasks are open before the next move.
    std::size_t size = old == nullptr ? kFirstTable : kSmallestTable;
    while (size < 4 * (open_ + pending)) {
        size *= 2;
    }
    auto fresh = std::make_unique<Slots>(size);
    const uint64_t hidden = hiddenUpTo_.load(std::memory_order_relaxed);
    std::size_t moved = 0;
    if (old != nullptr) {
        for (std::size_t at = 0; at < old->size(); ++at) {
            const uint64_t id = old->slot(at).id.load(std::memory_order_relaxed);
            MediaCallback* const sink = old->slot(at).sink.load(std::memory_order_relaxed);
            if (id != 0 && sink != nullptr && id > hidden) {
                Slots::Slot& slot = fresh->probe(id);
                slot.sink.store(sink, std::memory_order_relaxed);
                slot.id.store(id, std::memory_order_relaxed);
                ++moved;
            }
        }
    }
    current_.store(fresh.release(), std::memory_order_release);
    filled_ = moved;
    open_ = moved;
    if (old == inherited_) {
        return Retired();  // the parent's: never freed here
    }
    return Retired(old);
}

void TaskIndex::publish(uint64_t id, MediaCallback* sink) noexcept {
    Slots::Slot& slot = current_.load(std::memory_order_relaxed)->probe(id);
    slot.sink.store(sink, std::memory_order_relaxed);
    slot.id.store(id, std::memory_order_release);  // the sink with it
    ++filled_;
    ++open_;
}

void TaskIndex::withdraw(uint64_t id) noexcept {
    Slots* const slots = current_.load(std::memory_order_relaxed);
    if (slots == nullptr) {
        return;
    }
    Slots::Slot& slot = slots->probe(id);
    if (slot.id.load(std::memory_order_relaxed) == id &&
        slot.sink.exchange(nullptr, std::memory_order_release) != nullptr) {
        --open_;
    }
}

void TaskIndex::adoptAfterFork(uint64_t lastId) noexcept {
    hiddenUpTo_.store(lastId, std::memory_order_release);
    inherited_ = current_.load(std::memory_order_relaxed);
}

}  // namespace tessel_duvu
