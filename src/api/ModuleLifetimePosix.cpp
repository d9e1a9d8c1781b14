// POSIX: see ModuleLifetime.h.
#include "ModuleLifetime.h"

namespace tessel_duvu {

bool keepLoadedWhileTasksRun() noexcept { return true; }

bool teardownMayJoinWorkers() noexcept { return true; }

}  // namespace tessel_duvu
