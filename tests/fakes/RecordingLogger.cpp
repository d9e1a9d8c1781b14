/*
 * Hands out loggers that keep what is written to them and count their references, so tests can
 * check log text and reference handling alike. Handle calls first check that the logger is alive,
 * then consult the throw script; write then passes its entry to the service. Lists are guarded by
 * one mutex, while counters and script values are atomic.
 */
#include "RecordingLogger.h"

#include "ThrowScript.h"

namespace fake {

// One logger handed out by createLogger. Used by one log site (one thread) at
// a time, like a reference of the real service.
class RecordingLogger::Handle final : public ILogger {
public:
    // A handle starts with one reference, so the service total rises with it.
    explicit Handle(RecordingLogger& service) : service_(service) { ++service_.references_; }

    // Throws before it takes a reference.
    int addRef() override {
        checkAlive("addRef");
        throws().throwIfScripted("addRef");
        ++service_.references_;
        return ++references_;
    }

    // Throws after it has given the reference back: releasing it again would
    // drop one reference too many.
    int release() override {
        // Returns before either count drops, so a second release cannot make outstanding() too low
        // or negative.
        if (!checkAlive("release")) {
            return 0;
        }
        --service_.references_;
        const int left = --references_;
        throws().throwIfScripted("release");
        return left;
    }

    int write(int lvl, const char* module, const char* text, const char* file, int line) override {
        // A dead logger is noted as a misuse but the entry is still recorded.
        checkAlive("write");
        throws().throwIfScripted("write");
        // text and file must be non-null, as they become strings. A null module stays empty,
        // distinct from "".
        LogEntry entry{lvl, std::nullopt, text, file, line};
        if (module != nullptr) {
            entry.module = module;
        }
        service_.write(std::move(entry));
        return 0;
    }

    int getLevel() override {
        checkAlive("getLevel");
        // Counted before the throw check, so levelCalls() includes calls that throw.
        ++service_.levelCalls_;
        throws().throwIfScripted("getLevel");
        return service_.level.load();
    }

private:
    bool checkAlive(const char* operation) {
        if (references_.load() > 0) {
            return true;
        }
        service_.misuse(std::string(operation) + " after the last release");
        return false;
    }

    RecordingLogger& service_;
    std::atomic<int> references_{1};
};

RecordingLogger::RecordingLogger() = default;
// Defined here because destroying the unique_ptr<Handle> list needs the complete Handle, which the
// header only declares.
RecordingLogger::~RecordingLogger() = default;

void RecordingLogger::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    misuses_.clear();
    // Frees the loggers, so pointers handed out earlier become invalid.
    handles_.clear();
    level = 9;
    createResult = 0;
    storeOnFailure = false;
    references_ = 0;
    createCalls_ = 0;
    levelCalls_ = 0;
}

std::vector<LogEntry> RecordingLogger::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<std::string> RecordingLogger::texts() const {
    std::vector<std::string> result;
    // entries() returns a copy, so the loop runs without the lock.
    for (const LogEntry& entry : entries()) {
        result.push_back(entry.text);
    }
    return result;
}

std::vector<std::string> RecordingLogger::misuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return misuses_;
}

int RecordingLogger::create(ILogger** out) {
    ++createCalls_;
    throws().throwIfScripted("createLogger");  // before a logger is stored
    const int result = createResult.load();
    // With a non-zero createResult, *out is untouched unless storeOnFailure is set; then the
    // caller gets both the error and a logger holding one reference.
    if (result == 0 || storeOnFailure.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        handles_.push_back(std::make_unique<Handle>(*this));
        *out = handles_.back().get();
    }
    return result;
}

void RecordingLogger::write(LogEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

void RecordingLogger::misuse(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    misuses_.push_back(std::move(what));
}

RecordingLogger& logger() {
    static RecordingLogger instance;
    return instance;
}

}  // namespace fake

extern "C" int createLogger(ILogger** logger) { return fake::logger().create(logger); }
