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
    // How an operation ends the calling thread: pthread_exit, or a cancel
    // of the thread that acts right there (unless cancellation is held off:
    // then it stays pending and the operation goes on).
    enum class Ending { Exit, Cancel };

    void reset();
    void set(const std::string& operation, Mode mode);
    // The next call of `operation` ends its thread by a forced unwind.
    void endThreadAt(const std::string& operation, Ending ending);
    // Throws std::runtime_error when `operation` is scripted to throw now;
    // ends the thread when it is scripted to.
    void throwIfScripted(const std::string& operation);
    // How often `operation` has thrown since the last reset.
    int thrown(const std::string& operation) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Mode> modes_;
    std::map<std::string, int> thrown_;
    std::map<std::string, Ending> endings_;
};

ThrowScript& throws();

}  // namespace fake
