#pragma once
// A converter that closes tasks from inside its own calls, on the worker's
// thread, against a registry of the test's own: the task converting a named
// source closes itself (or another task) at its first poll, and so sets it
// aside, optionally
// staying inside that call afterwards until the test lets it go. What the
// callbacks use is shared with them, so a worker that a fault leaves behind
// never touches a finished test's stack.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "api/TaskRegistry.h"
#include "fakes/FakeConverter.h"

namespace testcloses {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;  // far longer than any step of these tests takes

// Polls `done` until it holds or kPatience has passed.
inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct WorkerCloses {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, tessel_duvu::TaskId> ids;  // by source, once the start has returned
    // By source: the source whose task it closes at its first poll.
    std::map<std::string, std::string> closing;
    std::set<std::string> staying;                   // then stay in the call until letGo()
    std::map<std::string, int> results;              // the close's result; -1: it threw bad_alloc
    std::function<void()> aroundClose = [] {};       // run just before each such close
    std::function<void()> afterClose = [] {};        // and just after it
    bool goneOn = false;

    void publish(const std::string& source, tessel_duvu::TaskId id) {
        std::lock_guard<std::mutex> lock(mutex);
        ids[source] = id;
        changed.notify_all();
    }
    tessel_duvu::TaskId idOf(const std::string& source) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kPatience, [&] { return ids.count(source) != 0; });
        return ids.count(source) != 0 ? ids[source] : 0;
    }
    // Whether the task of `source` has made its close (waiting for it), and
    // its result.
    bool closed(const std::string& source) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return results.count(source) != 0; });
    }
    int resultOf(const std::string& source) {
        std::lock_guard<std::mutex> lock(mutex);
        return results.count(source) != 0 ? results[source] : -2;
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(mutex);
        goneOn = true;
        changed.notify_all();
    }

    // The converter's callback (ConverterScript::reenter).
    void onCall(tessel_duvu::TaskRegistry& registry, const std::string& call,
                const std::string& source) {
        std::string closed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (call != "getProgress" || closing.count(source) == 0 || results.count(source) != 0) {
                return;
            }
            closed = closing[source];
        }
        const tessel_duvu::TaskId id = idOf(closed);
        int result = -1;
        aroundClose();
        try {
            result = registry.closeTask(id);
        } catch (const std::bad_alloc&) {
        }
        afterClose();
        std::unique_lock<std::mutex> lock(mutex);
        results[source] = result;
        changed.notify_all();
        if (staying.count(source) != 0) {
            changed.wait(lock, [&] { return goneOn; });
        }
    }
};

// Makes the fake converter call `closes` back with `registry`.
inline void install(const std::shared_ptr<WorkerCloses>& closes,
                    const std::shared_ptr<tessel_duvu::TaskRegistry>& registry) {
    std::lock_guard<std::mutex> lock(fake::converter().mutex);
    fake::converter().script().reenter = [closes, registry](const std::string& call,
                                                            const std::string& source) {
        closes->onCall(*registry, call, source);
    };
}

inline void uninstall() {
    std::lock_guard<std::mutex> lock(fake::converter().mutex);
    fake::converter().script().reenter = nullptr;
}

// install() for one test's scope, however the test leaves it (a failed
// ASSERT returns early): on leaving, the registry is torn down here, on the
// test's thread, while the fakes and waiters its workers use still exist,
// and the callback is taken out. Otherwise the callback would keep the
// registry alive until the fake converter itself is destroyed at exit, and
// its teardown, run from there, would let workers go on into a converter
// already being destroyed.
class Installed {
public:
    Installed(const std::shared_ptr<WorkerCloses>& closes,
              std::shared_ptr<tessel_duvu::TaskRegistry> registry)
        : closes_(closes), registry_(std::move(registry)) {
        install(closes_, registry_);
    }
    ~Installed() {
        closes_->letGo();
        registry_->tearDown();
        uninstall();
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    std::shared_ptr<WorkerCloses> closes_;
    std::shared_ptr<tessel_duvu::TaskRegistry> registry_;
};

}  // namespace testcloses
