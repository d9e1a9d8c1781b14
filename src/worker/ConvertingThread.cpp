#include "ConvertingThread.h"

#include <boost/thread/thread.hpp>
#include <cmath>
#include <string>

#include "IConvCallback.h"
#include "Waiter.h"
#include "support/ResultCodes.h"
#include "external/tessel/tessel.h"

namespace tessel_duvu {

ConvertingThread::ConvertingThread(IConvCallback* sink, IFactoryConv* factory,
                                   ConversionJobList jobs, const VideoParams& video,
                                   const AudioParams& audio, Waiter& waiter)
    : sink_(sink), factory_(factory), jobs_(std::move(jobs)), video_(video), audio_(audio),
      waiter_(waiter) {}

ConvertingThread::~ConvertingThread() {
    if (thread_) {
        try {
            thread_->join();
        } catch (...) {
            // join() only fails for a thread that is not joinable; nothing to wait for.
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
        // Out of memory for a path or option text: the task fails, the host
        // process goes on.
        sink_->onError(kTaskFailedWithoutCode);
    }
    sink_->onFinished();
}

// One job: returns false when a failure ends the whole list. A failed setup
// call leaves the transcoder held; teardown closes it.
bool ConvertingThread::runJob(int jobNumber, const ConversionJob& job) {
    const int created = factory_->createTranscoder(0, std::string(job.source).c_str(), &transcoder_,
                                                   video_.container, video_.videoCodec,
                                                   audio_.audioFormat);
    if (created != 0) {
        sink_->onError(created);
        return false;
    }
    if (transcoder_ == nullptr) {
        sink_->onError(kTaskNoTranscoder);
        return false;
    }
    transcoder_->setOption("ConvPriority", std::to_string(priority_).c_str());
    transcoder_->setVideoParams(&video_);
    transcoder_->setAudioParams(&audio_);
    const int opened = transcoder_->open(std::string(job.source).c_str());
    if (opened != 0) {
        sink_->onError(opened);
        return false;
    }
    const int saving = transcoder_->save(std::string(job.destination).c_str(), 0);
    if (saving != 0) {
        sink_->onError(saving);
        return false;
    }
    if (!cancel_.isSet()) {
        pollUntilDone(jobNumber);
    }
    closeTranscoder();
    return true;
}

void ConvertingThread::pollUntilDone(int jobNumber) {
    for (;;) {
        const double percent = transcoder_->getProgress();
        if (std::isnan(percent) || percent >= 100.0) {
            return;
        }
        if (percent < 0.0) {
            const int code = transcoder_->getErrorCode();
            sink_->onError(code != 0 ? code : kTaskFailedWithoutCode);
            return;
        }
        if (percent > 0.0) {
            sink_->onProgress(jobNumber, percent);
        }
        waiter_.wait(kPollPeriod, &cancel_);
        if (cancel_.isSet()) {
            return;
        }
    }
}

void ConvertingThread::closeTranscoder() {
    if (transcoder_ != nullptr) {
        transcoder_->close();
        transcoder_ = nullptr;
    }
}

}  // namespace tessel_duvu
