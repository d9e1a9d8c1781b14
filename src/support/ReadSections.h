#pragma once
// Reads that take no lock, and a writer's wait for the reads that may still
// see what it has just taken away.
//
// A reader opens a Section, loads what is published and reads it, and leaves.
// A writer first takes a thing out of reach (a store that later loads see),
// then calls awaitReaders(): once it returns, no section that could have
// loaded the thing is still open, and it may be freed. Readers never wait:
// a section is a count up and a count down on the counter of the current
// phase. awaitReaders() moves the phase on and waits for the previous
// phase's counter to drain; sections opened meanwhile count on the other
// counter and hold it up no longer than their own reads. A reader that opens
// its section just as the phase moves on counts itself again, on the new
// phase. Writers take their turns under a mutex of their own, which readers
// never touch.
//
// Why that is enough: a section checks, after counting itself, that the phase
// has not moved. If it has not, every later move waits for the section; if
// one waits for it no longer (it moved first), the section loads after that
// move and sees the thing already out of reach. All the steps that order the
// two sides are sequentially consistent.
//
// Threads: sections on any thread; awaitReaders() on any thread outside a
// section of its own (it would wait for itself).
//
// fork(): in the child the counts of the parent's other threads never drain,
// so restartAfterFork() makes it count on a second pair of counters from then
// on. A section that the forking thread itself had open (a signal handler
// forked from inside it) ends on the first pair, unwaited for: what it can
// see is the parent's, which the child never frees.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

namespace tessel_duvu {

class ReadSections {
public:
    ReadSections() = default;
    ReadSections(const ReadSections&) = delete;
    ReadSections& operator=(const ReadSections&) = delete;

    class Section {
    public:
        explicit Section(ReadSections& sections) noexcept : count_(sections.enter()) {}
        ~Section() { count_->fetch_sub(1, std::memory_order_seq_cst); }
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

    private:
        std::atomic<long>* count_;
    };

    // Returns once every section opened before the call has been left.
    // `whileWaiting` runs once if there is one to wait for (a test's hold
    // point; none in the library).
    void awaitReaders() noexcept { awaitReaders([] {}); }
    template <typename WhileWaiting>
    void awaitReaders(WhileWaiting whileWaiting) noexcept {
        std::lock_guard<std::mutex> turn(writers_);
        const uint64_t before = state_.fetch_add(kPhaseStep, std::memory_order_seq_cst);
        std::atomic<long>& draining = counter(before);
        bool told = false;
        for (unsigned spins = 0; draining.load(std::memory_order_seq_cst) != 0; ++spins) {
            if (!told) {
                told = true;
                whileWaiting();
            }
            if (spins < 64) {
                relax();
            } else {
                std::this_thread::yield();
            }
        }
    }

    // In a forked child, on its one thread, before anything else is freed.
    void restartAfterFork() noexcept {
        const uint64_t state = state_.load(std::memory_order_relaxed);
        const uint64_t pair = (state & kPairBit) ^ kPairBit;
        for (uint64_t parity = 0; parity < 2; ++parity) {
            counts_[index(pair | parity * kPhaseStep)].readers.store(0, std::memory_order_relaxed);
        }
        // The next phase, on the other pair.
        state_.store(((state + kPhaseStep) & ~kPairBit) | pair, std::memory_order_seq_cst);
        new (&writers_) std::mutex();
    }

private:
    // The state: the phase, counted up in steps of two, and in its lowest bit
    // the pair of counters in use.
    static constexpr uint64_t kPairBit = 1;
    static constexpr uint64_t kPhaseStep = 2;

    static std::size_t index(uint64_t state) noexcept {
        return static_cast<std::size_t>(((state & kPairBit) << 1) | ((state / kPhaseStep) & 1));
    }
    std::atomic<long>& counter(uint64_t state) noexcept { return counts_[index(state)].readers; }

    std::atomic<long>* enter() noexcept {
        for (;;) {
            const uint64_t state = state_.load(std::memory_order_seq_cst);
            std::atomic<long>& count = counter(state);
            count.fetch_add(1, std::memory_order_seq_cst);
            if (state_.load(std::memory_order_seq_cst) == state) {
                return &count;
            }
            count.fetch_sub(1, std::memory_order_seq_cst);
        }
    }

    static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Each on a cache line of its own: readers write the counters, writers
    // the state.
    struct alignas(64) Counter {
        std::atomic<long> readers{0};
    };
    alignas(64) std::atomic<uint64_t> state_{0};
    Counter counts_[4];
    std::mutex writers_;
};

}  // namespace tessel_duvu
