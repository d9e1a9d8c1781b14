#include "AddressWait.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#elif defined(_WIN32)
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // WaitOnAddress: Windows 8 and later
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

namespace tessel_duvu {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the system waits on the atomic's own four bytes");

#if defined(__linux__)

namespace {

// The word's own bytes, as the kernel reads them. The futex is private: no
// other process maps this memory (a forked child has its own copy).
std::uint32_t* bytesOf(const std::atomic<std::uint32_t>& word) {
    return reinterpret_cast<std::uint32_t*>(const_cast<std::atomic<std::uint32_t>*>(&word));
}

void wake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, bytesOf(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept {
    // EAGAIN (the word had changed) and EINTR (a signal) both send the
    // caller back to look at the word.
    syscall(SYS_futex, bytesOf(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void wakeOne(std::atomic<std::uint32_t>& word) noexcept { wake(word, 1); }
void wakeAll(std::atomic<std::uint32_t>& word) noexcept { wake(word, INT_MAX); }

#elif defined(_WIN32)

void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept {
    WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &expected, sizeof expected,
                  INFINITE);
}
void wakeOne(std::atomic<std::uint32_t>& word) noexcept { WakeByAddressSingle(&word); }
void wakeAll(std::atomic<std::uint32_t>& word) noexcept { WakeByAddressAll(&word); }

#else

// No wait on an address here: the waiter gives its processor away and looks
// again, which is correct, only slower under contention.
void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept {
    if (word.load(std::memory_order_relaxed) == expected) {
        sched_yield();
    }
}
void wakeOne(std::atomic<std::uint32_t>&) noexcept {}
void wakeAll(std::atomic<std::uint32_t>&) noexcept {}

#endif

}  // namespace tessel_duvu
