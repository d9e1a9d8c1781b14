#pragma once
#include <memory>

#include "ConvertingThread.h"
#include "IConvCallback.h"
#include "ReportedProgress.h"

namespace tessel_duvu {

// One task's progress sink: keeps what its worker last reported and owns the
// worker.
//
// Threads: the three reports arrive on the worker's thread; read() and the
// worker field are used on host threads. The reports are kept as
// ReportedProgress describes: a reader that sees the task finished also sees
// the error code stored before.
class MediaCallback final : public IConvCallback {
public:
    using Reading = ReportedProgress<>::Reading;

    MediaCallback() = default;
    ~MediaCallback();

    MediaCallback(const MediaCallback&) = delete;
    MediaCallback& operator=(const MediaCallback&) = delete;

    void onProgress(int jobNumber, double percent) override;
    void onError(int code) override;
    void onFinished() override;

    // Progress is 100.0 once finished, else the last reported percent.
    Reading read() const;

    // Takes ownership of the task's worker.
    void setWorker(std::unique_ptr<ConvertingThread> worker) { worker_ = std::move(worker); }
    ConvertingThread* worker() const { return worker_.get(); }

    // Cancels the worker, waits for its thread to end and frees it. Harmless
    // without a worker. Blocks the calling thread.
    void releaseWorker();

private:
    ReportedProgress<> reports_;
    std::unique_ptr<ConvertingThread> worker_;
};

}  // namespace tessel_duvu
