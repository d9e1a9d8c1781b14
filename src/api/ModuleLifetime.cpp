// The pin taken by the first task: see ModuleLifetime.h.
#include "ModuleLifetime.h"

#include <atomic>

namespace tessel_duvu {
namespace {

std::atomic<bool> pinned{false};
std::atomic<bool (*)()> replacement{nullptr};

}  // namespace

void replacePinForTesting(bool (*pin)()) noexcept { replacement.store(pin, std::memory_order_release); }

bool keepLoadedWhileTasksRun() noexcept {
    if (bool (*const pin)() = replacement.load(std::memory_order_acquire)) {
        return pin();
    }
    if (pinned.load(std::memory_order_acquire)) {
        return true;
    }
    // Pinning twice is harmless, so starts need not agree on who does it.
    if (!pinThisLibrary()) {
        return false;
    }
    pinned.store(true, std::memory_order_release);
    return true;
}

}  // namespace tessel_duvu
