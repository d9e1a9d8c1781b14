#include "TaskIndex.h"

#include <algorithm>

namespace tessel_duvu {

struct TaskIndex::Slots {
    struct Slot {
        std::atomic<uint64_t> id{0};
        std::atomic<MediaCallback*> sink{nullptr};
    };

    explicit Slots(std::size_t count) : mask(count - 1), slots(new Slot[count]) {}

    std::size_t size() const noexcept { return mask + 1; }
    // The slot that holds `id`, or else the empty slot where it would go.
    // For the writer, which alone fills slots.
    Slot& probe(uint64_t id) const noexcept {
        for (std::size_t at = static_cast<std::size_t>(id) & mask;; at = (at + 1) & mask) {
            Slot& slot = slots[at];
            const uint64_t held = slot.id.load(std::memory_order_relaxed);
            if (held == id || held == 0) {
                return slot;
            }
        }
    }

    const std::size_t mask;
    const std::unique_ptr<Slot[]> slots;
};

namespace {

// Small enough to cost little while few tasks are open; large enough that a
// start and close in turn move the open task to a new table only once in a
// hundred or so.
constexpr std::size_t kSmallestTable = 256;

}  // namespace

void TaskIndex::RetiredDeleter::operator()(Slots* slots) const noexcept { delete slots; }

TaskIndex::~TaskIndex() {
    Slots* const slots = current_.load(std::memory_order_relaxed);
    if (slots != inherited_) {
        delete slots;
    }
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
        const Slots::Slot& slot = slots->slots[at];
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
    std::size_t size = kSmallestTable;
    while (size < 4 * (open_ + pending)) {
        size *= 2;
    }
    auto fresh = std::make_unique<Slots>(size);
    const uint64_t hidden = hiddenUpTo_.load(std::memory_order_relaxed);
    std::size_t moved = 0;
    if (old != nullptr) {
        for (std::size_t at = 0; at < old->size(); ++at) {
            const uint64_t id = old->slots[at].id.load(std::memory_order_relaxed);
            MediaCallback* const sink = old->slots[at].sink.load(std::memory_order_relaxed);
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
