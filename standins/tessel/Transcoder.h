#pragma once
// The stand-in transcoder: copies its inputs byte for byte into the output
// on a thread of its own, reporting progress as it goes.
//
// kind 0 (conversion) has one input; opening again replaces it. close() ends
// it: stops the writing and frees the object.
// kind 1 (uniting) appends every opened input in order; an input that could
// not be opened makes save() refuse with that open's code, since the output
// would miss it. It is ended by IFactoryConv::destroyTranscoder; close() only
// stops the writing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileCopy.h"
#include "external/tessel/IMediaTranscoder.h"

namespace tessel_standin {

enum Kind : int { kConversion = 0, kUniting = 1 };

// What createTranscoder was given, kept for the life of the transcoder.
struct Job {
    int kind = kConversion;
    std::string path;
    int container = 0;
    int videoCodec = 0;
    int audioFormat = 0;
    bool accelerated = false;
};

class Transcoder final : public IMediaTranscoder {
public:
    explicit Transcoder(Job job);
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    int open(const char* path) override;
    int close() override;
    int save(const char* path, int flags) override;
    int setOption(const char* name, const char* value) override;
    double getProgress() override;
    int getErrorCode() override;
    int setVideoParams(const VideoParams* params) override;
    int setAudioParams(const AudioParams* params) override;

    int kind() const { return job_.kind; }

private:
    // Asks the writing thread to stop, joins it and closes the inputs.
    // Idempotent.
    void stop();
    void write(UniqueFd output, std::vector<char> buffer, std::chrono::milliseconds delay);
    // Waits `delay` unless stop() asks first; false when asked to stop.
    bool pause(std::chrono::milliseconds delay);
    bool stopRequested();
    void fail(int code);

    const Job job_;
    std::vector<UniqueFd> inputs_;
    std::map<std::string, std::string> options_;
    const VideoParams* videoParams_ = nullptr;
    const AudioParams* audioParams_ = nullptr;
    bool saving_ = false;
    int openFailure_ = 0;     // uniting: the first failed open's code
    std::uint64_t total_ = 0;  // bytes of all inputs when save started
    std::uint64_t room_ = 0;   // bytes the output may take (a full device past them)

    // Read by getProgress()/getErrorCode() while the writing thread runs.
    std::atomic<double> progress_{0.0};
    std::atomic<int> errorCode_{0};

    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopRequested_ = false;
    std::thread writer_;
};

}  // namespace tessel_standin
