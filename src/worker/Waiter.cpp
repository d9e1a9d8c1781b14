/*
 * Supplies the library's pauses through one replaceable global pointer: currentWaiter() returns
 * the waiter set there, or the real clock when it is null.
 */
#include "Waiter.h"

#include <atomic>
#include <thread>

#include "CancelFlag.h"

namespace tessel_duvu {
namespace {

class RealWaiter final : public Waiter {
public:
    void wait(std::chrono::milliseconds period, CancelFlag* cancel) override {
        if (cancel != nullptr) {
            // Waiting on the flag itself lets a cancellation cut the pause short.
            cancel->waitFor(period);
        } else {
            std::this_thread::sleep_for(period);
        }
    }
};

RealWaiter realWaiter;
std::atomic<Waiter*> replacement{nullptr};

}  // namespace

Waiter& currentWaiter() {
    if (Waiter* waiter = replacement.load(std::memory_order_acquire)) {
        return *waiter;
    }
    return realWaiter;
}

void setWaiter(Waiter* waiter) { replacement.store(waiter, std::memory_order_release); }

}  // namespace tessel_duvu
