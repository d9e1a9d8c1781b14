#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class IFactoryConv;

namespace tessel_duvu {

class MediaCallback;

using TaskId = uint64_t;

// The library's task table: every started task that is not yet closed, the
// last id handed out, and the converter factory shared by all tasks.
//
// Threads: every operation may run on any host thread at any time. One mutex
// guards the table; it is never held while a worker is being joined, so a
// close that waits for its worker does not hold up queries, starts or
// closes of other tasks.
//
// Lifetime: destroying the registry (library unload) cancels, joins and frees
// every task still registered. The factory is never released.
class TaskRegistry {
public:
    TaskRegistry();
    ~TaskRegistry();

    TaskRegistry(const TaskRegistry&) = delete;
    TaskRegistry& operator=(const TaskRegistry&) = delete;

    // tessel_conv_raw: starts a conversion and writes its new id.
    int startConversion(const char16_t* sourcePath, const char16_t* destinationPath,
                        const char* argumentsJson, TaskId* taskID);
    // tessel_conv_getProgress_raw.
    int queryProgress(TaskId taskID, double* progress, int* errorCode);
    // tessel_conv_close_raw.
    int closeTask(TaskId taskID);

private:
    std::mutex mutex_;
    std::map<TaskId, std::unique_ptr<MediaCallback>> tasks;
    TaskId lastTaskId = 0;
    IFactoryConv* factory = nullptr;
};

// The one registry of the loaded library.
TaskRegistry& taskRegistry();

}  // namespace tessel_duvu
