#include "MediaCallback.h"

namespace tessel_duvu {

MediaCallback::~MediaCallback() { releaseWorker(); }

void MediaCallback::onProgress(int /*jobNumber*/, double percent) {
    progress_.store(percent, std::memory_order_release);
}

void MediaCallback::onError(int code) { errorCode_.store(code, std::memory_order_release); }

void MediaCallback::onFinished() { finished_.store(true, std::memory_order_release); }

MediaCallback::Reading MediaCallback::read() const {
    const bool finished = finished_.load(std::memory_order_acquire);
    const int code = errorCode_.load(std::memory_order_acquire);
    const double progress = finished ? 100.0 : progress_.load(std::memory_order_acquire);
    return {progress, code};
}

void MediaCallback::releaseWorker() {
    if (worker_) {
        worker_->requestCancel();
        worker_.reset();
    }
}

}  // namespace tessel_duvu
