#pragma once
// A waiter whose every wait throws: the library's own code failing where it
// passes time, outside any converter call (a real wait can fail with
// std::system_error). What it throws is the test's choice.
#include <chrono>
#include <functional>
#include <utility>

#include "worker/Waiter.h"

namespace fake {

class ThrowingWaiter final : public tessel_duvu::Waiter {
public:
    // `raise` throws; it runs on whichever thread waits.
    explicit ThrowingWaiter(std::function<void()> raise)
        : raise_(std::move(raise)), previous_(&tessel_duvu::currentWaiter()) {
        tessel_duvu::setWaiter(this);
    }
    ~ThrowingWaiter() override { tessel_duvu::setWaiter(previous_); }

    ThrowingWaiter(const ThrowingWaiter&) = delete;
    ThrowingWaiter& operator=(const ThrowingWaiter&) = delete;

    void wait(std::chrono::milliseconds /*period*/, tessel_duvu::CancelFlag* /*cancel*/) override {
        raise_();
    }

private:
    std::function<void()> raise_;
    tessel_duvu::Waiter* previous_;
};

}  // namespace fake
