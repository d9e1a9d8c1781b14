#pragma once
// Seeing another thread wait, for tests that must act only once it does:
// whether a thread has queued for a mutex, whether a thread sleeps.
#include <fstream>
#include <mutex>
#include <string>

namespace threadwaits {

#ifdef __GLIBC__
// Whether a thread has queued to take `mutex` while another one holds it:
// glibc's lock word then reads 2 ("locked, with waiters").
inline bool someoneWaitsFor(std::mutex& mutex) {
    return __atomic_load_n(&mutex.native_handle()->__data.__lock, __ATOMIC_ACQUIRE) == 2;
}
#endif

// Whether thread `tid` of this process sleeps (state S in its stat line;
// false where there is no /proc).
inline bool sleeps(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 3, ") S") == 0;
}

}  // namespace threadwaits
