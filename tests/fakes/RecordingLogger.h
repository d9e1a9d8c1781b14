#pragma once
// A recording logging service, linked into the unit tests in place of
// libplinth.so: settable level, every write() recorded, references counted.
//
// Each createLogger hands out a logger of its own carrying one reference, and
// keeps it (dead or alive) until reset(): a call on a logger whose last
// reference was given back, and a release of one already released, are
// recorded as misuses instead of touching freed memory.
#include <atomic>
#include <memory>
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

class RecordingLogger {
public:
    RecordingLogger();
    ~RecordingLogger();

    // Back to the default script, an empty record, and no logger handed out.
    // Only while no logger is in use.
    void reset();

    // Script.
    std::atomic<int> level{9};
    std::atomic<int> createResult{0};     // createLogger's answer
    std::atomic<bool> storeOnFailure{false};

    std::vector<LogEntry> entries() const;
    std::vector<std::string> texts() const;
    // References handed out and not yet given back, over all loggers.
    int outstanding() const { return references_.load(); }
    int createCalls() const { return createCalls_.load(); }
    int levelCalls() const { return levelCalls_.load(); }
    // Calls on a logger already released and releases of one: "write after
    // the last release", "release after the last release", ...
    std::vector<std::string> misuses() const;

    // createLogger: a new logger with one reference, or none (see the script).
    int create(ILogger** out);

    class Handle;

private:
    friend class Handle;
    void write(LogEntry entry);
    void misuse(std::string what);

    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    std::vector<std::string> misuses_;
    std::vector<std::unique_ptr<Handle>> handles_;
    std::atomic<int> references_{0};
    std::atomic<int> createCalls_{0};
    std::atomic<int> levelCalls_{0};
};

RecordingLogger& logger();

}  // namespace fake
