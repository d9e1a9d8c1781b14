#include "Transcoder.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>
#include <system_error>
#include <utility>

#include "Environment.h"
#include "StandinCodes.h"

namespace tessel_standin {
namespace {

// Bytes per chunk, and the pause after each chunk: read at every save.
constexpr long long kDefaultChunkBytes = 64 * 1024;
constexpr long long kMaxChunkBytes = 64 * 1024 * 1024;
constexpr long long kMaxDelayMs = 24LL * 60 * 60 * 1000;

// Percent of `total` that `written` is, kept strictly inside (0, 100): only
// the end of the writing reports 100.
double partialPercent(std::uint64_t written, std::uint64_t total) {
    static const double belowDone = std::nextafter(100.0, 0.0);
    // Also catches a total of 0, which would otherwise divide by zero, and inputs that yield more
    // bytes than their sizes said. Below that, 65536 of 307200 bytes gives about 21.3.
    if (written >= total) {
        return belowDone;
    }
    const double percent = 100.0 * static_cast<double>(written) / static_cast<double>(total);
    // For huge counts both conversions can round to the same double (2^60 - 1 of 2^60), which
    // would give exactly 100.
    return std::min(percent, belowDone);
}

}  // namespace

Transcoder::Transcoder(Job job) : job_(std::move(job)) {}

// Destroying a std::thread that is still joinable terminates the process, so the writer is joined
// first.
Transcoder::~Transcoder() { stop(); }

int Transcoder::open(const char* path) {
    throwIfAsked("open");
    if (path == nullptr) {
        return kBadArgument;
    }
    if (saving_) {
        return kAlreadySaving;
    }
    try {
        UniqueFd input = openInput(path);
        if (!input) {
            if (job_.kind == kUniting && openFailure_ == 0) {
                openFailure_ = kCannotOpenInput;
            }
            return kCannotOpenInput;
        }
        if (job_.kind == kConversion) {
            // Reached only once the new input is open, so a failed open leaves the earlier one in
            // place.
            inputs_.clear();
        }
        inputs_.push_back(std::move(input));
        return kOk;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int Transcoder::close() {
#ifndef _WIN32
    // As a converter that loads a codec plugin at that point would: the
    // dynamic loader's lock is taken.
    if (standin_environment::flag("TESSEL_STANDIN_CLOSE_LOOKS_UP")) {
        static_cast<void>(dlsym(RTLD_DEFAULT, "createFactoryConv"));
    }
#endif
    stop();
    if (job_.kind == kConversion) {
        delete this;
    }
    return kOk;
}

int Transcoder::save(const char* path, int flags) {
    if (path == nullptr || flags != 0) {
        return kBadArgument;
    }
    if (saving_) {
        return kAlreadySaving;
    }
    if (openFailure_ != 0) {
        return openFailure_;
    }
    if (inputs_.empty()) {
        return kNotOpened;
    }
    // Allocated before the output is created, so running out of memory leaves the destination
    // untouched.
    std::vector<char> buffer;
    try {
        const long long chunk =
            standin_environment::integer("TESSEL_STANDIN_CHUNK_BYTES", kDefaultChunkBytes, 1, kMaxChunkBytes);
        buffer.resize(static_cast<std::size_t>(chunk));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const std::chrono::milliseconds delay(
        standin_environment::integer("TESSEL_STANDIN_DELAY_MS", 0, 0, kMaxDelayMs));
    const long long room =
        standin_environment::integer("TESSEL_STANDIN_FULL_AFTER_BYTES", -1, 0, LLONG_MAX);
    // The default of -1 lies outside the accepted range and stands for no limit.
    room_ = room < 0 ? UINT64_MAX : static_cast<std::uint64_t>(room);

    UniqueFd output = createOutput(path, inputs_);
    if (!output) {
        return kCannotCreateOutput;
    }
    total_ = 0;
    for (const UniqueFd& input : inputs_) {
        total_ += fileSize(input.get());
    }
    saving_ = true;
    // Also when the sizes read 0: files under /proc have bytes all the same,
    // and the copy runs to the end of each input, whatever its size said.
    try {
        writer_ = std::thread(&Transcoder::write, this, std::move(output), std::move(buffer), delay);
    } catch (const std::system_error&) {
        // Nothing is being written, so a later open or save may be tried again.
        saving_ = false;
        return kCannotStartThread;
    }
    return kOk;
}

int Transcoder::setOption(const char* name, const char* value) {
    if (name == nullptr) {
        return kBadArgument;
    }
    try {
        options_[name] = value != nullptr ? value : "";
        return kOk;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

double Transcoder::getProgress() {
    throwIfAsked("getProgress");
    return progress_.load();
}

int Transcoder::getErrorCode() { return errorCode_.load(); }

int Transcoder::setVideoParams(const VideoParams* params) {
    videoParams_ = params;
    return kOk;
}

int Transcoder::setAudioParams(const AudioParams* params) {
    audioParams_ = params;
    return kOk;
}

void Transcoder::stop() {
    {
        // Setting the flag under the mutex keeps pause() from missing the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopRequested_ = true;
    }
    stopWake_.notify_all();
    // Not joinable when no save started a thread or an earlier stop() joined it, which makes
    // repeated calls harmless.
    if (writer_.joinable()) {
        writer_.join();
    }
    inputs_.clear();
}

// The writing thread. Between chunks it checks for stop(); on a stop the
// output keeps what was written so far and progress stays where it was.
void Transcoder::write(UniqueFd output, std::vector<char> buffer, std::chrono::milliseconds delay) {
    std::uint64_t written = 0;
    for (const UniqueFd& input : inputs_) {
        for (;;) {
            if (stopRequested()) {
                return;
            }
            const ssize_t count = readSome(input.get(), buffer.data(), buffer.size());
            if (count < 0) {
                fail(kReadFailed);
                return;
            }
            if (count == 0) {
                break;
            }
            // Past room_ bytes the output behaves as a full device.
            const bool full = static_cast<std::uint64_t>(count) > room_ - written;
            // With room for 100000 bytes and 65536-byte chunks, the second chunk writes only 34464
            // bytes and then fails. Since written never exceeds room_, the unsigned subtraction
            // cannot wrap.
            const std::size_t part = full ? static_cast<std::size_t>(room_ - written)
                                          : static_cast<std::size_t>(count);
            if (!writeAll(output.get(), buffer.data(), part) || full) {
                fail(kWriteFailed);
                return;
            }
            written += static_cast<std::uint64_t>(count);
            progress_.store(partialPercent(written, total_));
            if (!pause(delay)) {
                return;
            }
        }
    }
    // Closing can still report a write error, so 100 is published only after it succeeds.
    if (!output.close()) {
        fail(kWriteFailed);
        return;
    }
    progress_.store(100.0);
}

bool Transcoder::pause(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // A zero delay skips the wait but still checks for a stop. The predicate makes spurious
    // wake-ups continue waiting.
    if (delay.count() > 0) {
        stopWake_.wait_for(lock, delay, [this] { return stopRequested_; });
    }
    return !stopRequested_;
}

bool Transcoder::stopRequested() {
    std::lock_guard<std::mutex> lock(stopMutex_);
    return stopRequested_;
}

void Transcoder::fail(int code) {
    // The code first, so a reader that sees the negative progress sees it.
    errorCode_.store(code);
    progress_.store(-1.0);
}

}  // namespace tessel_standin
