#include "FakeConverter.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "ThrowScript.h"

namespace fake {
namespace {

std::string text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

class FakeTranscoder final : public IMediaTranscoder {
public:
    FakeTranscoder(FakeConverter& owner, std::string source)
        : owner_(owner), source_(std::move(source)) {
        owner_.transcoderCreated();
    }

    int open(const char* path) override {
        owner_.record(std::string("open(") + path + ")");
        owner_.reenterIfScripted("open", source_);
        throws().throwIfScripted("open");
        return owner_.nextOpenResult();
    }
    // A close that throws has ended the transcoder all the same: closing it
    // again is a use after free.
    int close() override {
        owner_.record("close");
        owner_.holdIfScripted("close");
        end();
        throws().throwIfScripted("close");
        return 0;  // nothing of *this is touched after end()
    }
    int save(const char* path, int flags) override {
        owner_.record(std::string("save(") + path + "," + std::to_string(flags) + ")");
        owner_.reenterIfScripted("save", source_);
        throws().throwIfScripted("save");
        owner_.holdIfScripted("save");
        std::lock_guard<std::mutex> lock(owner_.mutex);
        return owner_.script().saveResult;
    }
    int setOption(const char* name, const char* value) override {
        owner_.record(std::string("setOption(") + name + "," + value + ")");
        throws().throwIfScripted("setOption");
        return 0;
    }
    // Throws before it takes a scripted value and records nothing then.
    double getProgress() override {
        owner_.reenterIfScripted("getProgress", source_);
        throws().throwIfScripted("getProgress");
        const double progress = owner_.nextProgress();
        owner_.record("getProgress=" + text(progress));
        return progress;
    }
    int getErrorCode() override {
        owner_.record("getErrorCode");
        throws().throwIfScripted("getErrorCode");
        std::lock_guard<std::mutex> lock(owner_.mutex);
        return owner_.script().errorCode;
    }
    int setVideoParams(const VideoParams* params) override {
        owner_.record("setVideoParams");
        throws().throwIfScripted("setVideoParams");
        owner_.keepBlocks(params, nullptr);
        return 0;
    }
    int setAudioParams(const AudioParams* params) override {
        owner_.record("setAudioParams");
        throws().throwIfScripted("setAudioParams");
        owner_.keepBlocks(nullptr, params);
        return 0;
    }

    // A transcoder ends once, by close() or by destroyTranscoder, and is
    // gone afterwards: a second end or any later call is a use after free.
    void end() {
        // The live count drops first, since owner_ cannot be read once the object is deleted.
        owner_.transcoderEnded();
        delete this;
    }

private:
    ~FakeTranscoder() = default;
    FakeConverter& owner_;
    // A copy of the path given to createTranscoder, handed to the re-entry hook so it can tell one
    // transcoder from another.
    const std::string source_;
};

class FakeFactory final : public IFactoryConv {
public:
    explicit FakeFactory(FakeConverter& owner) : owner_(owner) {}

    int createTranscoder(int kind, const char* path, IMediaTranscoder** transcoder, int container,
                         int videoCodec, int audioFormat) override {
        owner_.record("createTranscoder(" + std::to_string(kind) + "," + path + "," +
                      std::to_string(container) + "," + std::to_string(videoCodec) + "," +
                      std::to_string(audioFormat) + ")");
        owner_.reenterIfScripted("createTranscoder", path);
        throws().throwIfScripted("createTranscoder");  // before a transcoder is stored
        int result = 0;
        bool store = true;
        {
            std::lock_guard<std::mutex> lock(owner_.mutex);
            result = owner_.script().createTranscoderResult;
            store = owner_.script().storeTranscoder;
        }
        if (store) {
            // One that is never ended shows in liveTranscoders() and leaks.
            *transcoder = new FakeTranscoder(owner_, path);
        }
        return result;
    }
    int destroyTranscoder(IMediaTranscoder* transcoder) override {
        owner_.record("destroyTranscoder");
        owner_.holdIfScripted("destroyTranscoder");
        static_cast<FakeTranscoder*>(transcoder)->end();
        throws().throwIfScripted("destroyTranscoder");  // ended all the same
        return 0;
    }
    int setAcceleration(bool enabled) override {
        owner_.record(std::string("setAcceleration(") + (enabled ? "1" : "0") + ")");
        owner_.holdIfScripted("setAcceleration");
        throws().throwIfScripted("setAcceleration");
        return 0;
    }

private:
    FakeConverter& owner_;
};

}  // namespace

void FakeConverter::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    script_ = ConverterScript{};
    calls_.clear();
    factoryRequests_ = 0;
    // A transcoder still alive at this point would take the count to -1 when it ends, so end them
    // all before a reset.
    liveTranscoders_ = 0;
    holding_ = false;
    // Must be cleared, or the next scripted hold would pass straight through.
    released_ = false;
    video_ = VideoParams{};
    audio_ = AudioParams{};
}

std::vector<std::string> FakeConverter::calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls_;
}

int FakeConverter::factoryRequests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return factoryRequests_;
}

int FakeConverter::liveTranscoders() const {
    std::lock_guard<std::mutex> lock(mutex);
    return liveTranscoders_;
}

VideoParams FakeConverter::lastVideo() const {
    std::lock_guard<std::mutex> lock(mutex);
    return video_;
}

AudioParams FakeConverter::lastAudio() const {
    std::lock_guard<std::mutex> lock(mutex);
    return audio_;
}

void FakeConverter::holdIfScripted(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex);
    if (script_.holdOnce != name) {
        return;
    }
    script_.holdOnce.clear();
    holding_ = true;
    released_ = false;
    held_.notify_all();
    held_.wait(lock, [this] { return released_; });
}

void FakeConverter::reenterIfScripted(const std::string& call, const std::string& source) {
    std::function<void(const std::string&, const std::string&)> reenter;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied so that it can run after the lock is gone; a hook that leads back into the fake
        // would otherwise block on the mutex.
        reenter = script_.reenter;
    }
    if (reenter) {
        reenter(call, source);
    }
}

// holding_ stays true after the release, so until reset() later calls return at once and cannot
// detect a second hold.
void FakeConverter::awaitHeld() {
    std::unique_lock<std::mutex> lock(mutex);
    held_.wait(lock, [this] { return holding_; });
}

void FakeConverter::releaseHeld() {
    std::lock_guard<std::mutex> lock(mutex);
    released_ = true;
    holding_ = false;  // the next holdOnce holds anew
    held_.notify_all();
}

void FakeConverter::record(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls_.push_back(std::move(call));
}

// Counts only requests that got past the throw check, so factoryRequests() can be lower than the
// number of recorded calls. With factoryResults {false}, the first request fails and later ones
// succeed.
bool FakeConverter::nextFactoryResult() {
    std::lock_guard<std::mutex> lock(mutex);
    ++factoryRequests_;
    if (script_.factoryResults.empty()) {
        return true;
    }
    const bool result = script_.factoryResults.front();
    script_.factoryResults.pop_front();
    return result;
}

int FakeConverter::nextOpenResult() {
    std::lock_guard<std::mutex> lock(mutex);
    if (script_.openResults.empty()) {
        return 0;
    }
    const int result = script_.openResults.front();
    script_.openResults.pop_front();
    return result;
}

// With progress {10, 50} the calls return 10, 50, then 100 from there on, so a caller polling for
// 100 comes to an end.
double FakeConverter::nextProgress() {
    std::lock_guard<std::mutex> lock(mutex);
    if (script_.progress.empty()) {
        return 100.0;
    }
    const double result = script_.progress.front();
    script_.progress.pop_front();
    return result;
}

void FakeConverter::transcoderCreated() {
    std::lock_guard<std::mutex> lock(mutex);
    ++liveTranscoders_;
}

void FakeConverter::transcoderEnded() {
    std::lock_guard<std::mutex> lock(mutex);
    --liveTranscoders_;
}

// Copies the blocks by value, so the caller's structs need not outlive the call. A null pointer
// leaves that block unchanged.
void FakeConverter::keepBlocks(const VideoParams* video, const AudioParams* audio) {
    std::lock_guard<std::mutex> lock(mutex);
    if (video != nullptr) {
        video_ = *video;
    }
    if (audio != nullptr) {
        audio_ = *audio;
    }
}

IFactoryConv* FakeConverter::factory() {
    // Bound to the object of the first call; the factory of a second FakeConverter would still
    // report to the first. Use converter() throughout.
    static FakeFactory instance(*this);
    return &instance;
}

FakeConverter& converter() {
    static FakeConverter instance;
    return instance;
}

}  // namespace fake

extern "C" {

bool createFactoryConv(IFactoryConv** factory) {
    // This local hides the namespace only for plain uses: a name before :: is looked up among
    // namespaces and types, so fake::throws() still resolves.
    fake::FakeConverter& fake = fake::converter();
    fake.record("createFactoryConv");
    fake.holdIfScripted("createFactoryConv");
    fake::throws().throwIfScripted("createFactoryConv");  // before a factory is stored
    const bool result = fake.nextFactoryResult();
    bool store = false;
    {
        std::lock_guard<std::mutex> lock(fake.mutex);
        // Answer and storing are scripted apart, so true can come without a factory and false with
        // one. When nothing is stored, *factory keeps the caller's value.
        store = result ? fake.script().storeFactory : fake.script().storeFactoryOnFailure;
    }
    if (store) {
        *factory = fake.factory();
    }
    return result;
}

int saveFrameRaw(int32_t streamIndex, int32_t frameNumber, double timeSeconds) {
    fake::FakeConverter& fake = fake::converter();
    // Frame 12 of stream 0 at 1.5 seconds is recorded as "saveFrameRaw(0,12,1.5)".
    fake.record("saveFrameRaw(" + std::to_string(streamIndex) + "," + std::to_string(frameNumber) +
                "," + fake::text(timeSeconds) + ")");
    fake::throws().throwIfScripted("saveFrameRaw");
    std::lock_guard<std::mutex> lock(fake.mutex);
    return fake.script().saveFrameResult;
}

int audioConvRaw(const char16_t* sourcePath, const char16_t* destinationPath, int32_t sampleRate,
                 int32_t channels) {
    fake::FakeConverter& fake = fake::converter();
    // Records the path lengths in UTF-16 code units, not the paths: u"a.wav" gives 5, and a
    // character that needs a surrogate pair counts as 2. Both paths must be non-null and
    // terminated.
    fake.record("audioConvRaw(" + std::to_string(std::u16string(sourcePath).size()) + "," +
                std::to_string(std::u16string(destinationPath).size()) + "," +
                std::to_string(sampleRate) + "," + std::to_string(channels) + ")");
    fake::throws().throwIfScripted("audioConvRaw");
    std::lock_guard<std::mutex> lock(fake.mutex);
    return fake.script().audioConvResult;
}
}
