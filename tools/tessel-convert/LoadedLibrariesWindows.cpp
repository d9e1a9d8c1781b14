// Windows: the converter and the logging service as tessel.dll and
// plinth.dll, found among the process's modules (LoadedLibraries.h).
#include "LoadedLibraries.h"

#include "WindowsConsole.h"

#include <windows.h>

namespace tool {

const char* const kConverterFile = "tessel.dll";

LoadedLibrary loadedLibrary(const char* dll, const char* entryPoint, const char* mark) {
    LoadedLibrary library;
    // GetModuleHandleW finds only modules already loaded and adds no reference, so there is
    // nothing to release on the way out.
    const HMODULE module = GetModuleHandleW(wideFromUtf8(dll).c_str());
    if (module == nullptr) {
        return library;
    }
    const FARPROC entry = GetProcAddress(module, entryPoint);
    // A module of this name without the entry point is reported as not loaded, with an empty path.
    if (entry == nullptr) {
        return library;
    }
    library.path = modulePathOf(reinterpret_cast<const void*>(entry));
    library.loaded = !library.path.empty();
    // GetProcAddress looks in this module's own export table, so a mark it finds needs no
    // comparison of paths.
    const FARPROC text = GetProcAddress(module, mark);
    if (library.loaded && text != nullptr) {
        // The mark is exported data, not a function: GetProcAddress returns its address as
        // FARPROC, and the cast reads the characters there.
        library.standin = reinterpret_cast<const char*>(text);
    }
    return library;
}

void printLoadedLibraries(std::FILE* out) {
    printLoadedLibrary(out, "converter",
                       loadedLibrary(kConverterFile, "createFactoryConv", "tessel_duvu_standin_tessel"));
    printLoadedLibrary(out, "logging service",
                       loadedLibrary("plinth.dll", "createLogger", "tessel_duvu_standin_plinth"));
}

}  // namespace tool
