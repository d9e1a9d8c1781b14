#include "RecordingLogger.h"

#include "ThrowScript.h"

namespace fake {

void RecordingLogger::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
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
    for (const LogEntry& entry : entries()) {
        result.push_back(entry.text);
    }
    return result;
}

// Throws before it takes a reference.
int RecordingLogger::addRef() {
    throws().throwIfScripted("addRef");
    return ++references_;
}

// Throws after it has given the reference back: releasing it again would
// drop one reference too many.
int RecordingLogger::release() {
    const int left = --references_;
    throws().throwIfScripted("release");
    return left;
}

int RecordingLogger::write(int lvl, const char* module, const char* text, const char* file,
                           int line) {
    throws().throwIfScripted("write");
    LogEntry entry{lvl, std::nullopt, text, file, line};
    if (module != nullptr) {
        entry.module = module;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
    return 0;
}

int RecordingLogger::getLevel() {
    ++levelCalls_;
    throws().throwIfScripted("getLevel");
    return level.load();
}

int RecordingLogger::create(ILogger** out) {
    ++createCalls_;
    throws().throwIfScripted("createLogger");  // before a logger is stored
    const int result = createResult.load();
    if (result == 0 || storeOnFailure.load()) {
        addRef();
        *out = this;
    }
    return result;
}

RecordingLogger& logger() {
    static RecordingLogger instance;
    return instance;
}

}  // namespace fake

extern "C" int createLogger(ILogger** logger) { return fake::logger().create(logger); }
