// POSIX: how the first task pins the library. See ModuleLifetime.h.
#include <dlfcn.h>
#include <link.h>

#include "ModuleLifetime.h"

namespace tessel_duvu {

bool pinThisLibrary() noexcept {
    // The object that holds this function: the library, or a program that
    // links the library's code itself and is never unloaded.
    Dl_info info{};
    link_map* self = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&pinThisLibrary), &info,
                reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) == 0 ||
        self == nullptr) {
        return false;
    }
    // One more reference, never given back, and the mark that no dlclose
    // unloads it. Found by the name it was loaded under: nothing opened.
    return self->l_name == nullptr || self->l_name[0] == '\0' ||
           dlopen(self->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// At dlclose the first task has pinned the library, so the teardown runs
// there only when no task was ever started; at exit it runs outside the
// loader's lock. Either way it may join.
bool teardownMayJoinWorkers() noexcept { return true; }

}  // namespace tessel_duvu
