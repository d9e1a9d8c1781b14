#pragma once
// Makes new threads impossible for a while: the address space is capped just
// above what the process uses, so no thread stack can be mapped. Small heap
// growth still fits. glibc reuses the stacks of joined threads unless its
// stack cache is off, so the tests run with
// GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/Emulator.h"

// Valgrind's own heap lives in the address space of the program it runs.
#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TESSEL_TEST_KNOWS_VALGRIND 1
#endif
#endif

inline bool underValgrind() {
#if defined(TESSEL_TEST_KNOWS_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSEL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSEL_TEST_SANITIZED 1
#endif
#endif

// Sanitizer runtimes reserve far more address space than they use, so a cap
// would break them rather than the thread start.
// Windows has no address-space limit of a process (a job object's memory
// limit does not stop thread stacks, which are reserved, not committed).
inline bool threadLimitWorksHere() {
#if defined(TESSEL_TEST_SANITIZED) || defined(_WIN32)
    return false;
#else
    // qemu-user keeps the address-space limit to itself: the program's
    // setrlimit(RLIMIT_AS) succeeds and caps nothing.
    if (underQemuUser()) {
        return false;
    }
    // A cap would stop valgrind's next allocation of its own, not the thread start.
    if (underValgrind()) {
        return false;
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.pthread.stack_cache_size=0") != nullptr;
#endif
}

// Why threadLimitWorksHere() is false, for the skip message.
inline const char* threadLimitMissing() {
#if defined(_WIN32)
    return "Windows cannot cap a process's address space to make thread starts fail";
#else
    if (underQemuUser()) {
        return "qemu-user does not apply an address-space limit to the program it runs";
    }
    if (underValgrind()) {
        return "under valgrind an address-space cap stops valgrind's own allocations, not the thread start";
    }
    return "needs GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0 and no sanitizer";
#endif
}

#if defined(_WIN32)
class NoNewThreads {  // never made: the tests skip first
public:
    NoNewThreads() {}
    ~NoNewThreads() {}
};
#else
class NoNewThreads {
public:
    NoNewThreads() {
        getrlimit(RLIMIT_AS, &saved_);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit capped = saved_;
        capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2u << 20);
        setrlimit(RLIMIT_AS, &capped);
    }
    ~NoNewThreads() { setrlimit(RLIMIT_AS, &saved_); }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;

private:
    rlimit saved_{};
};
#endif
