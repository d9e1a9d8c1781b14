/*
 * Lets a test make a named operation throw or end its thread. The fakes call throwIfScripted with
 * their operation's name, and it looks that name up in maps under one mutex.
 */
#include "ThrowScript.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <stdexcept>

namespace fake {

void ThrowScript::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_.clear();
    thrown_.clear();
    endings_.clear();
}

void ThrowScript::endThreadAt(const std::string& operation, Ending ending) {
    std::lock_guard<std::mutex> lock(mutex_);
    endings_[operation] = ending;
}

void ThrowScript::set(const std::string& operation, Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_[operation] = mode;
}

void ThrowScript::throwIfScripted(const std::string& operation) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto ending = endings_.find(operation);
        if (ending != endings_.end()) {
            // An ending is used once and takes precedence over a throw mode, which stays for the
            // next call.
            const Ending how = ending->second;
            endings_.erase(ending);
            // Unlocked first, so code run while the thread unwinds can use the script.
            lock.unlock();
#ifndef _WIN32
            if (how == Ending::Exit) {
                pthread_exit(nullptr);
            }
            pthread_cancel(pthread_self());
            pthread_testcancel();
#else
            (void)how;
#endif
            return;  // cancellation held off: the cancel waits for later
        }
        const auto found = modes_.find(operation);
        if (found == modes_.end()) {
            return;
        }
        // Once is removed here, so the following call passes; Always stays until reset() or a new
        // set().
        if (found->second == Mode::Once) {
            modes_.erase(found);
        }
        ++thrown_[operation];
    }
    // Thrown after the lock's scope has closed.
    throw std::runtime_error("fake " + operation + " threw");
}

int ThrowScript::thrown(const std::string& operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = thrown_.find(operation);
    return found == thrown_.end() ? 0 : found->second;
}

ThrowScript& throws() {
    static ThrowScript instance;
    return instance;
}

}  // namespace fake
