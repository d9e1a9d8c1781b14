/*
 * Answers the converter and logger interfaces with fixed results and a few atomic counters. The C
 * functions at the end hand out two static objects, a factory and a logger; the factory allocates
 * one transcoder per job, whose progress is settled at construction. Counters sit in the states
 * behind converter() and logger(), which worker threads update while the benchmarks read them.
 */
#include "BenchStandins.h"

#include <chrono>
#include <cstring>

#include "external/plinth/plinth.h"
#include "external/tessel/tessel.h"

namespace bench {
namespace {

// Owns itself: close() deletes the object, and the private destructor keeps others from doing so.
// Close it exactly once and don't touch the pointer afterwards. liveTranscoders rises in the
// constructor and falls in close(), so a nonzero value after all tasks are closed means one was
// left open.
class LeanTranscoder final : public IMediaTranscoder {
public:
    explicit LeanTranscoder(bool polling) : progress_(polling ? 50.0 : 100.0) {
        converter().liveTranscoders.fetch_add(1, std::memory_order_relaxed);
    }

    int open(const char*) override { return 0; }
    int close() override {
        converter().liveTranscoders.fetch_sub(1, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    int save(const char*, int) override { return 0; }
    int setOption(const char*, const char*) override { return 0; }
    double getProgress() override { return progress_; }
    int getErrorCode() override { return 0; }
    int setVideoParams(const VideoParams*) override { return 0; }
    int setAudioParams(const AudioParams*) override { return 0; }

private:
    ~LeanTranscoder() = default;
    const double progress_;
};

class LeanFactory final : public IFactoryConv {
public:
    int createTranscoder(int, const char* path, IMediaTranscoder** transcoder, int, int,
                         int) override {
        ConverterState& state = converter();
        // Both stores come before the transcoder is allocated, so that cost stays out of the start
        // latency. The release increment is what allows the time itself to be stored relaxed.
        state.lastCreateNs.store(nowNs(), std::memory_order_relaxed);
        state.creates.fetch_add(1, std::memory_order_release);
        *transcoder = new LeanTranscoder(std::strstr(path, kPollingMark) != nullptr);
        return 0;
    }
    int destroyTranscoder(IMediaTranscoder* transcoder) override { return transcoder->close(); }
    int setAcceleration(bool) override { return 0; }
};

class LeanLogger final : public ILogger {
public:
    // Returns the running total of addRef() calls, not a live reference count; release() likewise.
    // Nothing is freed at any value, as the logger is static.
    int addRef() override { return static_cast<int>(++logger().addRefs); }
    int release() override { return static_cast<int>(++logger().releases); }
    int write(int, const char*, const char*, const char*, int) override {
        ++logger().writes;
        return 0;
    }
    int getLevel() override {
        ++logger().levelQueries;
        return logger().level.load(std::memory_order_relaxed);
    }
};

LeanFactory factoryInstance;
LeanLogger loggerInstance;

}  // namespace

ConverterState& converter() {
    // Built on first use, and thread-safely, so it is ready whichever thread asks first.
    static ConverterState state;
    return state;
}

LoggerState& logger() {
    static LoggerState state;
    return state;
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace bench

extern "C" {

bool createFactoryConv(IFactoryConv** factory) {
    *factory = &bench::factoryInstance;
    return true;
}

int saveFrameRaw(int32_t, int32_t, double) { return 0; }

int audioConvRaw(const char16_t*, const char16_t*, int32_t, int32_t) { return 0; }

int createLogger(ILogger** out) {
    // Counted in LoggerState::calls(), so one createLogger(), getLevel() and release() round adds
    // 3.
    ++bench::logger().creates;
    *out = &bench::loggerInstance;
    return 0;
}
}
