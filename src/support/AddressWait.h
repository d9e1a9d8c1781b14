#pragma once
// Sleeping on a 32-bit word until another thread changes it: the futex of
// Linux, WaitOnAddress on Windows. Each call is one system call, safe in a
// signal handler; a wait may also return for no reason, so callers look at
// the word again.
#include <atomic>
#include <cstdint>

namespace tessel_duvu {

// Blocks while `word` holds `expected` (checked by the system, so a change
// made before the sleep begins is never missed) until a wake of that word.
void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept;
// Wakes one thread, or every thread, sleeping on `word`.
void wakeOne(std::atomic<std::uint32_t>& word) noexcept;
void wakeAll(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace tessel_duvu
