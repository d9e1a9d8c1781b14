#pragma once
// Pinning the benchmark's threads to processors: unpinned, the query-tail
// figures land in one of two modes at random (the scheduler puts the
// querying and the churning threads on one core complex or on two).
#include <sched.h>

#include <vector>

namespace bench {

// The processors this process may run on, in order.
std::vector<int> allowedCpus();

// Pins the calling thread to `cpus` (those of them that exist); threads it
// creates afterwards inherit the set. False when the set cannot be applied.
bool pinThisThread(const std::vector<int>& cpus);

// The calling thread's processor set, to be given back with restore().
class PinnedScope {
public:
    explicit PinnedScope(const std::vector<int>& cpus);
    ~PinnedScope();
    PinnedScope(const PinnedScope&) = delete;
    PinnedScope& operator=(const PinnedScope&) = delete;

private:
    cpu_set_t before_;
    bool saved_;
};

}  // namespace bench
