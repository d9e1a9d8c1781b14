#include "TaskRegistry.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>
#include <utility>

#include "ModuleLifetime.h"
#include "PathCheck.h"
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

// Room for one entry, held from before a worker's thread is made until the
// entry is inserted or the start gives up. While held, inserting the entry
// needs no allocation, so nothing can fail between a running worker and its
// registration. A registry torn down holds no room for anyone: no thread is
// made for it any more.
class TaskRegistry::EntryReservation {
public:
    // Throws std::bad_alloc when the table cannot grow; nothing is held then.
    explicit EntryReservation(TaskRegistry& registry) : registry_(registry) {
        TableLock lock(registry_);
        if (registry_.closed_.load(std::memory_order_relaxed)) {
            held_ = false;
            return;
        }
        auto& tasks = registry_.tasks;
        const std::size_t needed = tasks.size() + registry_.reservedEntries_ + 1;
        if (needed > tasks.capacity()) {
            tasks.reserve(std::max(needed, 2 * tasks.capacity()));
        }
        ++registry_.reservedEntries_;
        lock.holdsOwnReservation();
    }

    ~EntryReservation() {
        if (held_) {
            try {
                TableLock lock(registry_);
                registry_.releaseRoom();
            } catch (...) {
                // Taking a mutex is no cancellation point: never a forced
                // unwind. The table then merely keeps a little more room.
            }
        }
    }

    EntryReservation(const EntryReservation&) = delete;
    EntryReservation& operator=(const EntryReservation&) = delete;

    // Whether room is held (false once the registry is torn down).
    explicit operator bool() const { return held_; }

    // Issues the next id and inserts the entry into the room held.
    TaskId insert(SinkPool::Sink sink) {
        TableLock lock(registry_);
        auto& tasks = registry_.tasks;
        assert(tasks.size() < tasks.capacity());
        const TaskId id = ++registry_.lastTaskId;
        // The largest id yet: it goes at the end.
        tasks.emplace_hint(tasks.end(), id, std::move(sink));
        registry_.releaseRoom();
        held_ = false;
        return id;
    }

private:
    TaskRegistry& registry_;
    bool held_ = true;
};

void TaskRegistry::releaseRoom() {
    --reservedEntries_;
    if (closed_.load(std::memory_order_relaxed)) {
        roomReleased_.notifyAll();  // teardown waits for it
    }
}

TaskRegistry::TaskRegistry() = default;

TaskRegistry::~TaskRegistry() { tearDown(); }

IFactoryConv* TaskRegistry::sharedFactory() {
    IFactoryConv* cached = factory.load(std::memory_order_acquire);
    if (cached != nullptr) {
        return cached;
    }
    // Only starts that find no factory wait here, each in turn, so that one
    // factory is kept; queries and closes never do.
    std::lock_guard<std::mutex> lock(factoryMutex_);
    cached = factory.load(std::memory_order_relaxed);
    if (cached == nullptr) {
        IFactoryConv* obtained = nullptr;
        // A failed or throwing call may still have stored something: it is
        // not kept.
        if (callForeign([&] { return createFactoryConv(&obtained); }).value_or(false) &&
            obtained != nullptr) {
            factory.store(obtained, std::memory_order_release);
            cached = obtained;
        }
    }
    return cached;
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
    SinkPool::Sink sink = sinks_.make();
    // Parsed where the worker keeps it: its parameter blocks (kilobytes)
    // are never copied.
    auto arguments = std::make_unique<ConversionArguments>();
    const int parsed = parseConversionArguments(argumentsJson, *arguments);
    if (parsed != kResultOk) {
        return parsed;
    }
    if (!acceptPath(sourcePath, logcat::kConvSourceNotUtf16) ||
        !acceptPath(destinationPath, logcat::kConvDestinationNotUtf16)) {
        return kResultInvalidArgument;
    }
    ConversionJobList jobs;
    jobs.push_back(ConversionJob{utf16ToUtf8(wideFromPath(sourcePath)),
                                 utf16ToUtf8(wideFromPath(destinationPath))});

    // Torn down: the converter is not called again.
    if (closed_.load(std::memory_order_acquire)) {
        logMessage(logcat::kConvStartFailed);
        return kResultFailed;
    }
    if (!ConvertingThread::onWorkerThread()) {
        freeEndedTasksAside();
    }

    IFactoryConv* const shared = sharedFactory();
    if (shared == nullptr) {
        logMessage(logcat::kConvNoFactory);
        return kResultFailed;
    }
    // Its result is of no interest, but one that throws fails the start.
    if (!callForeign([&] { return shared->setAcceleration(arguments->acceleration); })) {
        logMessage(logcat::kConvAccelerationFailed);
        return kResultFailed;
    }

    const int32_t priority = arguments->priority;
    auto worker = std::make_unique<ConvertingThread>(sink.get(), shared, std::move(jobs),
                                                     std::move(arguments), currentWaiter());
    worker->setPriority(priority);
    ConvertingThread* started = worker.get();
    sink->setWorker(std::move(worker));

    EntryReservation entry(*this);
    if (!entry || !keepLoadedWhileTasksRun() || !started->start()) {
        logMessage(logcat::kConvStartFailed);
        return kResultFailed;
    }
    *taskID = entry.insert(std::move(sink));
    return kResultOk;
}

// Ids are distinct and ascending, so the entry of an id lies at most
// (id - first id) places from the front and (last id - id) places from the
// back. The search covers only that span: one entry while no id between the
// first and the last has been dropped from the table, however many are open.
// An emptied entry (a closed task not yet dropped) is not found, nor is any
// task once the registry is torn down, nor one a forked child inherited.
TaskRegistry::Table::iterator TaskRegistry::findTask(TaskId taskID) {
    if (closed_.load(std::memory_order_relaxed) || taskID <= inheritedUpTo_) {
        return tasks.end();
    }
    if (tasks.empty() || taskID < tasks.begin()->first || taskID > tasks.rbegin()->first) {
        return tasks.end();
    }
    const std::size_t size = tasks.size();
    const TaskId fromFront = taskID - tasks.begin()->first;
    const TaskId fromBack = tasks.rbegin()->first - taskID;
    const std::size_t lowest = fromBack < size ? static_cast<std::size_t>(size - 1 - fromBack) : 0;
    const std::size_t end = fromFront < size ? static_cast<std::size_t>(fromFront + 1) : size;
    if (lowest >= end) {
        return tasks.end();
    }
    const auto spanEnd = tasks.nth(end);
    const auto found = std::lower_bound(
        tasks.nth(lowest), spanEnd, taskID,
        [](const Table::value_type& entry, TaskId id) { return entry.first < id; });
    return found != spanEnd && found->first == taskID && found->second ? found : tasks.end();
}

// A closed task's entry is emptied in place rather than erased, which would
// shift every later entry while the lock is held. The last entry goes at
// once; emptied ones are dropped together once they outnumber the open
// tasks, so the table stays within twice the open tasks and a close costs
// a constant share of one pass.
void TaskRegistry::forgetEntry(Table::iterator entry) {
    if (std::next(entry) == tasks.end()) {
        tasks.erase(entry);
        return;
    }
    if (++emptiedEntries_ * 2 > tasks.size()) {
        tasks.erase(std::remove_if(tasks.begin(), tasks.end(),
                                   [](const Table::value_type& e) { return !e.second; }),
                    tasks.end());
        emptiedEntries_ = 0;
    }
}

int TaskRegistry::queryProgress(TaskId taskID, double* progress, int* errorCode) {
    if (progress == nullptr || errorCode == nullptr) {
        logMessage(logcat::kProgressPointerNull);
        return kResultInvalidArgument;
    }
    {
        TableLock lock(*this);
        const auto found = findTask(taskID);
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
    const bool onWorkerThread = ConvertingThread::onWorkerThread();
    if (!onWorkerThread) {
        freeEndedTasksAside();
    }
    SinkPool::Sink sink;
    {
        TableLock lock(*this);
        const auto found = findTask(taskID);
        if (found != tasks.end()) {
            if (onWorkerThread) {
                keepAside(found);
                return kResultOk;
            }
            sink = std::move(found->second);
            forgetEntry(found);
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

// Throws std::bad_alloc, with nothing changed, when there is no room aside.
void TaskRegistry::keepAside(Table::iterator entry) {
    aside_.keep(entry->second);
    forgetEntry(entry);
}

void TaskRegistry::freeEndedTasksAside() {
    while (aside_.anyWaiting()) {
        SinkPool::Sink ended;
        {
            TableLock lock(*this);
            if (closed_.load(std::memory_order_relaxed)) {
                return;  // teardown frees them
            }
            ended = aside_.takeEnded();
        }
        if (!ended) {
            return;
        }
        ended.reset();  // joins a thread that has ended
    }
}

// Nothing that holds mutex_ waits for the pool's mutex or makes a foreign
// call, so the fork waits only for short steps of other threads. A fork made
// by a signal handler that interrupted this thread inside such a step waits
// for neither lock that the thread holds already.
void TaskRegistry::prepareFork() noexcept {
    const bool heldHere = mutex_.heldHere();
    if (!heldHere) {
        mutex_.lock();
    }
    forkTookTable_ = !heldHere;
    forkTookPool_ = sinks_.lockForFork();
}

void TaskRegistry::resumeParent() noexcept {
    sinks_.unlockAfterFork(forkTookPool_);
    if (forkTookTable_) {
        mutex_.unlock();
    }
}

// The child runs on one thread, the one that forked: every worker, every
// other host thread and whatever they held are gone. Their tasks stay in
// place, unknown (freeing or joining them would touch threads that do not
// exist), and their ids are never issued again. A start that was obtaining
// the factory may have held its mutex: the child gets a fresh one. When the
// forking thread holds the table itself, its step goes on after the signal
// handler returns: the state is taken over when the step ends.
void TaskRegistry::resumeChild() noexcept {
    sinks_.unlockAfterFork(forkTookPool_);
    if (!forkTookTable_) {
        forkedWhileHeld_.store(true, std::memory_order_relaxed);
        return;
    }
    adoptForkedState(0);
    mutex_.unlock();
}

void TaskRegistry::adoptForkedState(std::size_t ownReservations) noexcept {
    forkedWhileHeld_.store(false, std::memory_order_relaxed);
    inheritedUpTo_ = lastTaskId;
    aside_.inheritAll();
    reservedEntries_ = ownReservations;  // those of other threads are gone
    new (&factoryMutex_) std::mutex();
}

}  // namespace tessel_duvu
