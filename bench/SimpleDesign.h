#pragma once
// The simplest design of the same service, built beside the library so that
// the benchmarks can hold the library against it: one boost::thread per task,
// a mutex and a hash map of id to task, atomics for progress, the same lean
// converter stand-in and the same converter calls as the library's worker.
// No containment of foreign calls, no teardown, no fork handling: only what
// a start, a query and a close cost.
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace simple {

class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // 0 when the task could not be started.
    uint64_t start(const char16_t* source, const char16_t* destination, const char* json);
    // False for an unknown id.
    bool query(uint64_t id, double* progress, int* code);
    // False for an unknown id; else cancels the task and joins its thread.
    bool close(uint64_t id);

    struct Task;

private:
    std::mutex mutex_;
    std::unordered_map<uint64_t, std::unique_ptr<Task>> tasks_;
    uint64_t lastId_ = 0;
};

}  // namespace simple
