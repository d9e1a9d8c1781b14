#include "Pinning.h"

#include <pthread.h>

namespace bench {

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

bool pinThisThread(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return !cpus.empty() && pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

PinnedScope::PinnedScope(const std::vector<int>& cpus)
    : saved_(pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) == 0) {
    pinThisThread(cpus);
}

PinnedScope::~PinnedScope() {
    if (saved_) {
        pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
    }
}

}  // namespace bench
