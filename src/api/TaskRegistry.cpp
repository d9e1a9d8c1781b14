#include "TaskRegistry.h"

#include <string>
#include <utility>

#include "support/ResultCodes.h"
#include "external/tessel/tessel.h"
#include "support/ConversionArguments.h"
#include "support/ForeignCall.h"
#include "support/LogSite.h"
#include "support/Utf16ToUtf8.h"
#include "worker/ConvertingThread.h"
#include "worker/MediaCallback.h"
#include "worker/Waiter.h"

namespace tessel_duvu {

TaskRegistry::TaskRegistry() = default;

TaskRegistry::~TaskRegistry() {
    // Tasks the host left open: stop and join their workers before the
    // code they run goes away.
    tasks.clear();
}

int TaskRegistry::startConversion(const char16_t* sourcePath, const char16_t* destinationPath,
                                  const char* argumentsJson, TaskId* taskID) {
    if (sourcePath == nullptr || destinationPath == nullptr || argumentsJson == nullptr) {
        logMessage(logcat::kConvArgsNull);
        return kResultInvalidArgument;
    }
    if (taskID == nullptr) {
        logMessage(logcat::kConvTaskIdNull);
        return kResultInvalidArgument;
    }
    auto sink = std::make_unique<MediaCallback>();
    ConversionArguments arguments;
    const int parsed = parseConversionArguments(argumentsJson, arguments);
    if (parsed != kResultOk) {
        return parsed;
    }
    ConversionJobList jobs;
    jobs.push_back(ConversionJob{utf16ToUtf8(wideFromPath(sourcePath)),
                                 utf16ToUtf8(wideFromPath(destinationPath))});

    std::unique_lock<std::mutex> lock(mutex_);
    if (factory == nullptr &&
        (!callForeign([&] { return createFactoryConv(&factory); }).value_or(false) ||
         factory == nullptr)) {
        factory = nullptr;
        lock.unlock();
        logMessage(logcat::kConvNoFactory);
        return kResultFailed;
    }
    // Its result is of no interest, but one that throws fails the start.
    if (!callForeign([&] { return factory->setAcceleration(arguments.acceleration); })) {
        lock.unlock();
        logMessage(logcat::kConvAccelerationFailed);
        return kResultFailed;
    }

    auto worker = std::make_unique<ConvertingThread>(sink.get(), factory, std::move(jobs),
                                                     arguments.video, arguments.audio,
                                                     currentWaiter());
    worker->setPriority(arguments.priority);
    ConvertingThread* started = worker.get();
    sink->setWorker(std::move(worker));

    // The entry is made before the thread starts so that nothing can fail
    // between a running worker and its registration.
    const TaskId id = lastTaskId + 1;
    auto entry = tasks.emplace(id, nullptr).first;
    if (!started->start()) {
        tasks.erase(entry);
        lock.unlock();
        logMessage(logcat::kConvStartFailed);
        return kResultFailed;
    }
    lastTaskId = id;
    *taskID = id;
    entry->second = std::move(sink);
    return kResultOk;
}

int TaskRegistry::queryProgress(TaskId taskID, double* progress, int* errorCode) {
    if (progress == nullptr || errorCode == nullptr) {
        logMessage(logcat::kProgressPointerNull);
        return kResultInvalidArgument;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = tasks.find(taskID);
        if (found != tasks.end()) {
            const MediaCallback::Reading reading = found->second->read();
            *errorCode = reading.errorCode;
            *progress = reading.progress;
            return kResultOk;
        }
    }
    *errorCode = kResultFailed;
    logMessage(logcat::kProgressNotFound, taskID, logcat::kNotFound);
    return kResultFailed;
}

int TaskRegistry::closeTask(TaskId taskID) {
    std::unique_ptr<MediaCallback> sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = tasks.find(taskID);
        if (found != tasks.end()) {
            sink = std::move(found->second);
            tasks.erase(found);
        }
    }
    if (!sink) {
        logMessage(logcat::kCloseNotFound, taskID, logcat::kNotFound);
        return kResultFailed;
    }
    sink->releaseWorker();
    sink.reset();
    return kResultOk;
}

TaskRegistry& taskRegistry() {
    static TaskRegistry registry;
    return registry;
}

}  // namespace tessel_duvu
