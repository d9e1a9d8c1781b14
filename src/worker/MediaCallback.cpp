/*
 * Forwards the worker's reports to atomic storage and ties the worker's life to this object's.
 */
#include "MediaCallback.h"

namespace tessel_duvu {

MediaCallback::~MediaCallback() { releaseWorker(); }

void MediaCallback::onProgress(int /*jobNumber*/, double percent) { reports_.progress(percent); }

void MediaCallback::onError(int code) { reports_.error(code); }

void MediaCallback::onFinished() { reports_.finish(); }

MediaCallback::Reading MediaCallback::read() const { return reports_.read(); }

void MediaCallback::releaseWorker() {
    if (worker_) {
        // Cancelling first keeps reset() from waiting out the whole job.
        worker_->requestCancel();
        worker_.reset();
    }
}

}  // namespace tessel_duvu
