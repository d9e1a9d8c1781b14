#pragma once
// A spinning thread's pause between two looks at what it waits for.
#include <thread>

namespace bench {

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace bench
