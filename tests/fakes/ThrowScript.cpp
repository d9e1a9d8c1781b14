#include "ThrowScript.h"

#include <stdexcept>

namespace fake {

void ThrowScript::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_.clear();
    thrown_.clear();
}

void ThrowScript::set(const std::string& operation, Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_[operation] = mode;
}

void ThrowScript::throwIfScripted(const std::string& operation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = modes_.find(operation);
        if (found == modes_.end()) {
            return;
        }
        if (found->second == Mode::Once) {
            modes_.erase(found);
        }
        ++thrown_[operation];
    }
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
