#pragma once
// A scriptable stand-in for the converter library, linked into the unit tests
// in place of libtessel.so. Every call on the factory or a transcoder is
// recorded in order, as text with its arguments; answers come from a script.
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "external/tessel/tessel.h"
#include "support/ParameterBlocks.h"

namespace fake {

struct ConverterScript {
    std::deque<bool> factoryResults;      // createFactoryConv answers; then true
    bool storeFactoryOnFailure = false;   // a failing createFactoryConv still stores one
    bool storeFactory = true;             // a succeeding createFactoryConv stores one
    int createTranscoderResult = 0;
    bool storeTranscoder = true;          // createTranscoder stores a transcoder
    std::deque<int> openResults;          // per open(); then 0
    int saveResult = 0;
    std::deque<double> progress;          // per getProgress(); then 100
    int errorCode = 0;                    // getErrorCode()
    int saveFrameResult = 0;
    int audioConvResult = 0;
    std::string holdOnce;                 // the first call of this name waits for releaseHeld():
                                          // "save", "close", "destroyTranscoder",
                                          // "setAcceleration" or "createFactoryConv"
    // Called back, outside the fake's lock, at the start of every
    // createTranscoder, open, save and getProgress with the call's name and
    // the source the transcoder was made for: a converter that calls into
    // the library from inside its own calls.
    std::function<void(const std::string& call, const std::string& source)> reenter;
};

class FakeConverter {
public:
    // Back to an empty record and the default script.
    void reset();
    ConverterScript& script() { return script_; }

    std::vector<std::string> calls() const;
    int factoryRequests() const;
    int liveTranscoders() const;
    // Blocks copied at the last setVideoParams / setAudioParams.
    VideoParams lastVideo() const;
    AudioParams lastAudio() const;

    // Waits until a call named by holdOnce is being held; then lets it go.
    void awaitHeld();
    void releaseHeld();

    // Used by the fake objects and exports.
    void holdIfScripted(const std::string& name);
    void reenterIfScripted(const std::string& call, const std::string& source);
    void record(std::string call);
    bool nextFactoryResult();
    int nextOpenResult();
    double nextProgress();
    void transcoderCreated();
    void transcoderEnded();
    void keepBlocks(const VideoParams* video, const AudioParams* audio);
    IFactoryConv* factory();

    mutable std::mutex mutex;

private:
    ConverterScript script_;
    std::vector<std::string> calls_;
    int factoryRequests_ = 0;
    int liveTranscoders_ = 0;
    bool holding_ = false;
    bool released_ = false;
    std::condition_variable held_;
    VideoParams video_;
    AudioParams audio_;
};

FakeConverter& converter();

}  // namespace fake
