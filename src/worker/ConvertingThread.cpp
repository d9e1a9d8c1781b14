#include "ConvertingThread.h"

#include <boost/thread/thread.hpp>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "IConvCallback.h"
#include "Waiter.h"
#include "external/tessel/tessel.h"
#include "support/CancellationHeld.h"
#include "support/ForcedUnwind.h"
#include "support/ForeignCall.h"
#include "support/ResultCodes.h"

namespace tessel_duvu {

ConvertingThread::ConvertingThread(IConvCallback* sink, IFactoryConv* factory,
                                   ConversionJobList jobs,
                                   std::unique_ptr<const ConversionArguments> settings,
                                   Waiter& waiter)
    : sink_(sink), factory_(factory), jobs_(std::move(jobs)), settings_(std::move(settings)),
      waiter_(waiter) {}

namespace {

std::unique_ptr<const ConversionArguments> settingsOf(const VideoParams& video,
                                                      const AudioParams& audio) {
    auto settings = std::make_unique<ConversionArguments>();
    settings->video = video;
    settings->audio = audio;
    return settings;
}

}  // namespace

ConvertingThread::ConvertingThread(IConvCallback* sink, IFactoryConv* factory,
                                   ConversionJobList jobs, const VideoParams& video,
                                   const AudioParams& audio, Waiter& waiter)
    : ConvertingThread(sink, factory, std::move(jobs), settingsOf(video, audio), waiter) {}

ConvertingThread::~ConvertingThread() {
    // A destructor cannot let a forced unwind out, and a wait for the worker
    // must end with the worker joined: a cancel of the calling thread waits.
    const CancellationHeld uncancelled;
    if (thread_) {
        // The wait is no interruption point either: a host thread that is
        // itself a boost::thread with an interruption pending would leave it
        // at once while the worker still runs on this object. The request
        // stays pending for the host's own next interruption point.
        const boost::this_thread::disable_interruption uninterrupted;
        awaitEnd();
        thread_.reset();
    }
    closeTranscoder();
    jobs_.clear();
}

bool ConvertingThread::start() noexcept {
    try {
        thread_ = std::make_unique<boost::thread>(&convertingThreadMain, this);
        return true;
    } catch (...) {
        // Making a thread is no cancellation point and runs no foreign code:
        // nothing here is a forced unwind.
        thread_.reset();
        return false;
    }
}

namespace {

// The worker whose job loop runs on this thread, if any. Trivial, so that no
// host thread that asks gets a thread-exit hook of this library.
thread_local ConvertingThread* currentWorker = nullptr;

}  // namespace

bool ConvertingThread::onWorkerThread() { return currentWorker != nullptr; }

// Notes, as the thread ends, that a worker's thread ended by a forced unwind.
//
// Boost.Thread never marks such a thread done, and its own thread-exit step
// (run after the unwind, from the C library's thread-specific destructors)
// still reads the thread's Boost state: that state is freed with the worker's
// boost::thread once teardown detaches it. So the end is noted from inside that
// step, as one of its thread-exit functions: Boost holds its state for as long
// as the step runs, whatever the waiter frees meanwhile. The library stays
// loaded while the step runs (the first task pinned it).
//
// Only when that function cannot be registered (no memory) does a thread-local
// object's destructor note the end instead: it runs before Boost's step, so
// Boost may then read freed state if the task is closed at once.
class ThreadEndNotice {
public:
    static void note(ConvertingThread* worker) { worker->noteEnd(ConvertingThread::End::Gone); }
    void watch(ConvertingThread* worker) { worker_ = worker; }
    ~ThreadEndNotice() {
        if (worker_ != nullptr) {
            note(worker_);
        }
    }

private:
    ConvertingThread* worker_ = nullptr;
};

namespace {

void noteEndWhenGone(ConvertingThread* worker) {
    try {
        boost::this_thread::at_thread_exit([worker] { ThreadEndNotice::note(worker); });
        return;
    } catch (...) {
    }
    // Made on first use, so only a thread that unwinds gets one.
    thread_local ThreadEndNotice notice;
    notice.watch(worker);
}

}  // namespace

void convertingThreadMain(ConvertingThread* worker) {
    currentWorker = worker;
    try {
        worker->runJobs();
    } catch (const ForcedUnwind&) {
        // boost::thread never marks a thread that ends this way as done, so
        // joining it would wait for good: its end is noted when it is gone,
        // and teardown detaches it.
        noteEndWhenGone(worker);
        throw;
    }
    worker->noteEnd(ConvertingThread::End::Returned);
}

void ConvertingThread::noteEnd(End end) {
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        end_ = end;
        ended_.store(true, std::memory_order_release);
        if (end == End::Gone) {
            // Notified under the lock: the waiter frees a worker whose thread
            // is gone as soon as it sees the end, so nothing of it is touched
            // after the lock is given back.
            endChanged_.notify_all();
            return;
        }
    }
    // A thread that returns is joined before its worker is freed, so the
    // notice may come after the lock: the waiter wakes to a free mutex
    // instead of into one this thread still holds.
    endChanged_.notify_all();
}

void ConvertingThread::awaitEnd() {
    std::unique_lock<std::mutex> lock(endMutex_);
    endChanged_.wait(lock, [this] { return end_ != End::Running; });
    const End end = end_;
    lock.unlock();
    try {
        if (end == End::Returned) {
            thread_->join();  // returns once the thread's last steps are done
        } else {
            thread_->detach();
        }
    } catch (...) {
        // Only for a thread that is not joinable or for the worker's own
        // thread; neither happens here.
    }
}

void ConvertingThread::runJobs() {
    try {
        int jobNumber = 0;
        for (const ConversionJob& job : jobs_) {
            ++jobNumber;
            if (!runJob(jobNumber, job) || cancel_.isSet()) {
                break;
            }
        }
    } catch (const ForcedUnwind&) {
        // The thread ends here: the task has failed, and says so first.
        sink_->onError(kTaskFailedWithoutCode);
        sink_->onFinished();
        throw;
    } catch (...) {
        // Converter calls are contained where they are made; this keeps any
        // other failure from ending the thread by an exception: the task
        // fails, the host process goes on.
        sink_->onError(kTaskFailedWithoutCode);
    }
    sink_->onFinished();
}

namespace {

// A setup call's code: its own result, or "failed without a code" when it threw.
int setupCode(std::optional<int> result) { return result ? *result : kTaskFailedWithoutCode; }

}  // namespace

// One job: returns false when a failure ends the whole list. A failed setup
// call leaves the transcoder held; teardown closes it. A converter call that
// throws fails like one that gives no code.
bool ConvertingThread::runJob(int jobNumber, const ConversionJob& job) {
    IMediaTranscoder* created = nullptr;
    const std::optional<int> creating = callForeign([&] {
        return factory_->createTranscoder(0, std::string(job.source).c_str(), &created,
                                          settings_->video.container, settings_->video.videoCodec,
                                          settings_->audio.audioFormat);
    });
    if (!creating) {
        // Whatever a throwing createTranscoder left behind is not ours to close.
        return fail(kTaskFailedWithoutCode);
    }
    transcoder_ = created;
    if (*creating != 0) {
        return fail(*creating);
    }
    if (transcoder_ == nullptr) {
        return fail(kTaskNoTranscoder);
    }
    const bool configured =
        callForeign([&] {
            return transcoder_->setOption("ConvPriority", std::to_string(priority_).c_str());
        }) &&
        callForeign([&] { return transcoder_->setVideoParams(&settings_->video); }) &&
        callForeign([&] { return transcoder_->setAudioParams(&settings_->audio); });
    if (!configured) {
        return fail(kTaskFailedWithoutCode);
    }
    const int opened =
        setupCode(callForeign([&] { return transcoder_->open(std::string(job.source).c_str()); }));
    if (opened != 0) {
        return fail(opened);
    }
    const int saving = setupCode(
        callForeign([&] { return transcoder_->save(std::string(job.destination).c_str(), 0); }));
    if (saving != 0) {
        return fail(saving);
    }
    if (!cancel_.isSet()) {
        pollUntilDone(jobNumber);
    }
    closeTranscoder();
    return true;
}

bool ConvertingThread::fail(int code) {
    sink_->onError(code);
    return false;
}

void ConvertingThread::pollUntilDone(int jobNumber) {
    for (;;) {
        const std::optional<double> percent = callForeign([&] { return transcoder_->getProgress(); });
        if (!percent) {
            sink_->onError(kTaskFailedWithoutCode);
            return;
        }
        if (std::isnan(*percent) || *percent >= 100.0) {
            return;
        }
        if (*percent < 0.0) {
            const int code = callForeign([&] { return transcoder_->getErrorCode(); }).value_or(0);
            sink_->onError(code != 0 ? code : kTaskFailedWithoutCode);
            return;
        }
        if (*percent > 0.0) {
            sink_->onProgress(jobNumber, *percent);
        }
        waiter_.wait(kPollPeriod, &cancel_);
        if (cancel_.isSet()) {
            return;
        }
    }
}

void ConvertingThread::closeTranscoder() {
    // Cleared before the call: a close that throws counts as done.
    if (IMediaTranscoder* const transcoder = std::exchange(transcoder_, nullptr)) {
        callForeign([transcoder] { return transcoder->close(); });
    }
}

}  // namespace tessel_duvu
