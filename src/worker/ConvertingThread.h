#pragma once
#include <cstdint>
#include <memory>

#include "CancelFlag.h"
#include "ConversionJob.h"
#include "support/ParameterBlocks.h"

namespace boost {
class thread;
}
class IFactoryConv;
class IMediaTranscoder;

namespace tessel_duvu {

class IConvCallback;
class Waiter;

// Runs one task's list of conversion jobs on a thread of its own, polling the
// converter every 200 ms and reporting into the task's progress sink.
//
// Threads: construction, setPriority(), start(), requestCancel() and
// destruction run on a host thread; the job loop runs on the worker's thread.
// Everything the loop reads apart from the cancel flag is set before start().
//
// Lifetime: the sink owns the worker and outlives its thread. Destruction
// joins the thread (without cancelling: call requestCancel() first to stop
// early; a pending boost::thread interruption of the caller does not cut the
// wait short), then closes a transcoder still held and drops the jobs.
//
// Converter calls that throw count as failures without a code (-9); a
// transcoder whose close() threw counts as closed.
class ConvertingThread {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{200};

    // `factory` is the converter factory shared by all workers (not owned);
    // `waiter` passes the poll period (not owned, must outlive the worker).
    ConvertingThread(IConvCallback* sink, IFactoryConv* factory, ConversionJobList jobs,
                     const VideoParams& video, const AudioParams& audio, Waiter& waiter);
    ~ConvertingThread();

    ConvertingThread(const ConvertingThread&) = delete;
    ConvertingThread& operator=(const ConvertingThread&) = delete;

    // Sent to the converter as the option "ConvPriority"; 1 unless set.
    void setPriority(int32_t priority) { priority_ = priority; }

    // Starts the job loop on a new thread. Returns false, with no thread held
    // and nothing reported to the sink, when the thread cannot be created.
    // Never throws.
    bool start() noexcept;

    // Asks the job loop to stop; it notices before polling and after each wait.
    void requestCancel() { cancel_.set(); }

    friend void convertingThreadMain(ConvertingThread* worker);

private:
    void runJobs();
    bool runJob(int jobNumber, const ConversionJob& job);
    bool fail(int code);
    void pollUntilDone(int jobNumber);
    void closeTranscoder() noexcept;

    IMediaTranscoder* transcoder_ = nullptr;
    IConvCallback* sink_;
    IFactoryConv* factory_;
    ConversionJobList jobs_;
    VideoParams video_;
    AudioParams audio_;
    CancelFlag cancel_;
    std::unique_ptr<boost::thread> thread_;
    int32_t priority_ = 1;
    Waiter& waiter_;
};

// The worker thread's body.
void convertingThreadMain(ConvertingThread* worker);

}  // namespace tessel_duvu
