#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "CancelFlag.h"
#include "ConversionJob.h"
#include "support/ConversionArguments.h"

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
// waits for the thread to end and joins it (without cancelling: call
// requestCancel() first to stop early; neither a pending boost::thread
// interruption nor a pthread cancel of the caller cuts the wait short, the
// cancel acting at the caller's next cancellation point), then closes a
// transcoder still held and drops the jobs. It must not run on the worker's
// own thread.
//
// Converter calls that throw count as failures without a code (-9); a
// transcoder whose close() threw counts as closed. A converter call that
// ends the worker's thread (pthread_exit, or a cancel of that thread) fails
// the task the same way; the thread then ends, its transcoder still held
// for teardown.
class ConvertingThread {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{200};

    // `factory` is the converter factory shared by all workers (not owned);
    // `settings` holds the parameter blocks handed to the converter (never
    // null; owned, and kept where it is, so the start that parsed it copies
    // none of its kilobytes); `waiter` passes the poll period (not owned,
    // must outlive the worker).
    ConvertingThread(IConvCallback* sink, IFactoryConv* factory, ConversionJobList jobs,
                     std::unique_ptr<const ConversionArguments> settings, Waiter& waiter);
    // The same with settings made of copies of `video` and `audio`.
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

    // Whether the worker's thread has ended, so that destruction waits for
    // nothing more than a thread's last steps. False before start().
    bool hasEnded() const { return ended_.load(std::memory_order_acquire); }

    // Whether the calling thread is the job loop's thread of a worker of this
    // library (a converter call made by the worker calls back in on it).
    static bool onWorkerThread();

    friend void convertingThreadMain(ConvertingThread* worker);
    friend class ThreadEndNotice;

private:
    // How the thread has ended: returned from its body (then joined), or
    // unwound and gone (then detached: boost never marks it done).
    enum class End { Running, Returned, Gone };
    void noteEnd(End end);
    void awaitEnd();

    void runJobs();
    bool runJob(int jobNumber, const ConversionJob& job);
    bool fail(int code);
    void pollUntilDone(int jobNumber);
    void closeTranscoder();

    IMediaTranscoder* transcoder_ = nullptr;
    IConvCallback* sink_;
    IFactoryConv* factory_;
    ConversionJobList jobs_;
    std::unique_ptr<const ConversionArguments> settings_;
    CancelFlag cancel_;
    std::unique_ptr<boost::thread> thread_;
    int32_t priority_ = 1;
    Waiter& waiter_;

    std::mutex endMutex_;
    std::condition_variable endChanged_;
    End end_ = End::Running;  // guarded by endMutex_
    std::atomic<bool> ended_{false};
};

// The worker thread's body.
void convertingThreadMain(ConvertingThread* worker);

}  // namespace tessel_duvu
