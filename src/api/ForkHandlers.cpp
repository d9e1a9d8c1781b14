#include "ForkHandlers.h"

#ifndef _WIN32
#include <pthread.h>

#include <atomic>
#include <mutex>
#endif

#include "TaskRegistry.h"

namespace tessel_duvu {

#ifndef _WIN32
namespace {

std::atomic<TaskRegistry*> forkingRegistry{nullptr};
TaskRegistry* forking = nullptr;  // the one prepared: the same one resumes

void beforeFork() {
    forking = forkingRegistry.load(std::memory_order_acquire);
    if (forking != nullptr) {
        forking->prepareFork();
    }
}
void inParent() {
    if (forking != nullptr) {
        forking->resumeParent();
    }
}
void inChild() {
    if (forking != nullptr) {
        forking->resumeChild();
    }
}

}  // namespace

void installForkHandlers(TaskRegistry& registry) noexcept {
    forkingRegistry.store(&registry, std::memory_order_release);
    static std::once_flag registered;
    try {
        // Without handlers (no memory for them) a child may inherit a table
        // held by another thread; nothing else changes.
        std::call_once(registered, [] { pthread_atfork(&beforeFork, &inParent, &inChild); });
    } catch (...) {
        // call_once failed to run: the same as handlers that could not be
        // registered. No cancellation point here.
    }
}
#else
void installForkHandlers(TaskRegistry&) noexcept {}
#endif

}  // namespace tessel_duvu
