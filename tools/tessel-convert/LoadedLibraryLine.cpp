// One line of `printLoadedLibraries`, the same on every platform
// (LoadedLibraries.h).
#include "LoadedLibraries.h"

namespace tool {

void printLoadedLibrary(std::FILE* out, const char* role, const LoadedLibrary& library) {
    if (!library.loaded) {
        std::fprintf(out, "%s: not loaded\n", role);
    } else if (library.standin.empty()) {
        std::fprintf(out, "%s: %s\n", role, library.path.c_str());
    } else {
        std::fprintf(out, "%s: %s (%s)\n", role, library.path.c_str(), library.standin.c_str());
    }
}

}  // namespace tool
