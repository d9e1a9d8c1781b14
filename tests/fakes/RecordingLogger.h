#pragma once
// A recording logging service, linked into the unit tests in place of
// libplinth.so: settable level, every write() recorded, references counted.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "external/plinth/plinth.h"

namespace fake {

struct LogEntry {
    int level;
    std::optional<std::string> module;  // empty when write() got a null module
    std::string text;
    std::string file;
    int line;
};

class RecordingLogger final : public ILogger {
public:
    void reset();

    // Script.
    std::atomic<int> level{9};
    std::atomic<int> createResult{0};     // createLogger's answer
    std::atomic<bool> storeOnFailure{false};

    std::vector<LogEntry> entries() const;
    std::vector<std::string> texts() const;
    // References handed out and not yet given back.
    int outstanding() const { return references_.load(); }
    int createCalls() const { return createCalls_.load(); }
    int levelCalls() const { return levelCalls_.load(); }

    int addRef() override;
    int release() override;
    int write(int lvl, const char* module, const char* text, const char* file, int line) override;
    int getLevel() override;

    int create(ILogger** out);

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    std::atomic<int> references_{0};
    std::atomic<int> createCalls_{0};
    std::atomic<int> levelCalls_{0};
};

RecordingLogger& logger();

}  // namespace fake
