#include "ConvertingThread.h"

#include <boost/thread/thread.hpp>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "IConvCallback.h"
#include "Waiter.h"
#include "external/tessel/tessel.h"
#include "support/ForeignCall.h"
#include "support/ResultCodes.h"

namespace tessel_duvu {

ConvertingThread::ConvertingThread(IConvCallback* sink, IFactoryConv* factory,
                                   ConversionJobList jobs, const VideoParams& video,
                                   const AudioParams& audio, Waiter& waiter)
    : sink_(sink), factory_(factory), jobs_(std::move(jobs)), video_(video), audio_(audio),
      waiter_(waiter) {}

ConvertingThread::~ConvertingThread() {
    if (thread_) {
        try {
            // join() is an interruption point: a host thread that is itself a
            // boost::thread with an interruption pending would leave it at
            // once while the worker still runs on this object. The request
            // stays pending for the host's own next interruption point.
            const boost::this_thread::disable_interruption uninterrupted;
            thread_->join();
        } catch (...) {
            // join() fails only for a thread that is not joinable or for the
            // worker's own thread; neither happens here.
        }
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
        thread_.reset();
        return false;
    }
}

void convertingThreadMain(ConvertingThread* worker) { worker->runJobs(); }

void ConvertingThread::runJobs() {
    try {
        int jobNumber = 0;
        for (const ConversionJob& job : jobs_) {
            ++jobNumber;
            if (!runJob(jobNumber, job) || cancel_.isSet()) {
                break;
            }
        }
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
                                          video_.container, video_.videoCodec, audio_.audioFormat);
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
        callForeign([&] { return transcoder_->setVideoParams(&video_); }) &&
        callForeign([&] { return transcoder_->setAudioParams(&audio_); });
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

void ConvertingThread::closeTranscoder() noexcept {
    // Cleared before the call: a close that throws counts as done.
    if (IMediaTranscoder* const transcoder = std::exchange(transcoder_, nullptr)) {
        callForeign([transcoder] { return transcoder->close(); });
    }
}

}  // namespace tessel_duvu
