#include "ForkHandlers.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include "TaskRegistry.h"

namespace tessel_duvu {

#ifndef _WIN32
namespace {

TaskRegistry* forkingRegistry = nullptr;  // set once, before the handlers exist

void beforeFork() { forkingRegistry->prepareFork(); }
void inParent() { forkingRegistry->resumeParent(); }
void inChild() { forkingRegistry->resumeChild(); }

}  // namespace

void installForkHandlers(TaskRegistry& registry) noexcept {
    forkingRegistry = &registry;
    // Without handlers (no memory for them) a child may inherit a table held
    // by another thread; nothing else changes.
    pthread_atfork(&beforeFork, &inParent, &inChild);
}
#else
void installForkHandlers(TaskRegistry&) noexcept {}
#endif

}  // namespace tessel_duvu
