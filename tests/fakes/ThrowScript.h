#pragma once
// Which operations of the fake converter and the recording logger throw, and
// how often. Operations are named as in their interfaces ("close",
// "destroyTranscoder", "release", ...); the two fakes share no name that
// means two things.
#include <map>
#include <mutex>
#include <string>

namespace fake {

class ThrowScript {
public:
    enum class Mode { Once, Always };

    void reset();
    void set(const std::string& operation, Mode mode);
    // Throws std::runtime_error when `operation` is scripted to throw now.
    void throwIfScripted(const std::string& operation);
    // How often `operation` has thrown since the last reset.
    int thrown(const std::string& operation) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Mode> modes_;
    std::map<std::string, int> thrown_;
};

ThrowScript& throws();

}  // namespace fake
