#include "SetAsideTasks.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "worker/ConvertingThread.h"
#include "worker/MediaCallback.h"

namespace tessel_duvu {

void SetAsideTasks::keep(SinkPool::Sink& task) {
    if (tasks_.size() == tasks_.capacity()) {
        tasks_.reserve(std::max<std::size_t>(4, 2 * tasks_.capacity()));
    }
    if (ConvertingThread* const worker = task->worker()) {
        worker->requestCancel();
    }
    tasks_.push_back(std::move(task));
    countWaiting();
}

SinkPool::Sink SetAsideTasks::takeEnded() {
    const auto found = std::find_if(
        tasks_.begin() + static_cast<std::ptrdiff_t>(inherited_), tasks_.end(),
        [](const SinkPool::Sink& task) {
            const ConvertingThread* const worker = task->worker();
            return worker == nullptr || worker->hasEnded();
        });
    if (found == tasks_.end()) {
        return SinkPool::Sink();
    }
    SinkPool::Sink ended = std::move(*found);
    *found = std::move(tasks_.back());
    tasks_.pop_back();
    countWaiting();
    return ended;
}

SinkPool::Sink SetAsideTasks::takeLast() {
    SinkPool::Sink last;
    if (tasks_.size() > inherited_) {
        last = std::move(tasks_.back());
        tasks_.pop_back();
        countWaiting();
    }
    return last;
}

void SetAsideTasks::releaseStorage() {
    if (tasks_.empty()) {
        std::pmr::vector<SinkPool::Sink>(tasks_.get_allocator()).swap(tasks_);
    }
}

void SetAsideTasks::inheritAll() noexcept {
    inherited_ = tasks_.size();
    countWaiting();
}

void SetAsideTasks::abandon() noexcept {
    for (SinkPool::Sink& task : tasks_) {
        static_cast<void>(task.release());
    }
}

}  // namespace tessel_duvu
