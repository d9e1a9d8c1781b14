#pragma once
#include <chrono>

namespace tessel_duvu {

class CancelFlag;

// The library's only way to pass time: the worker's poll period and the
// uniting pauses. Tests put a recording waiter in its place.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Waits for `period`; when `cancel` is given, returns early once it is set.
    virtual void wait(std::chrono::milliseconds period, CancelFlag* cancel) = 0;
};

// The waiter in use: the real clock unless a test replaced it.
Waiter& currentWaiter();

// Replaces the waiter (null restores the real clock). Only for tests, and only
// while no worker or uniting call is running.
void setWaiter(Waiter* waiter);

}  // namespace tessel_duvu
