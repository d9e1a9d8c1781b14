// Windows: the DLL's load-notification hook, and its pin once a task runs.
// See ModuleLifetime.h.
#include <windows.h>

#include "ModuleLifetime.h"

namespace tessel_duvu {

bool pinThisLibrary() noexcept {
    // The module that holds this function, pinned for the life of the
    // process.
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&pinThisLibrary), &self) != 0;
}

// The table is torn down under the loader lock only at process exit (at
// FreeLibrary the first task has pinned the DLL, so no task is left there),
// when Windows has ended the workers already. Elsewhere (a table of the
// tests' own) its teardown joins as on POSIX. When it cannot be told, no
// join.
bool teardownMayJoinWorkers() noexcept {
    using ShutdownInProgress = BOOLEAN(WINAPI*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto inProgress =
        ntdll != nullptr ? reinterpret_cast<ShutdownInProgress>(reinterpret_cast<void*>(
                               GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
                         : nullptr;
    return inProgress != nullptr && !inProgress();
}

}  // namespace tessel_duvu

// The load-notification hook: no work, success for every notification
// (process and thread, attach and detach). The C runtime's own start-up
// code around it constructs and destroys the library's static state.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
