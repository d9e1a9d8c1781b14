#include "LoadedLibraries.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace tool {

const char* const kConverterFile = "libtessel.so";
namespace {

std::string fileOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    // Falls back to the loader's own name for the file when the path cannot be resolved.
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

}  // namespace

LoadedLibrary loadedLibrary(const char* soname, const char* entryPoint, const char* mark) {
    LoadedLibrary library;
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, so asking loads
    // nothing. The handle still counts as a reference, which dlclose gives back.
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return library;
    }
    library.path = fileOf(dlsym(handle, entryPoint));
    library.loaded = !library.path.empty();
    const void* text = dlsym(handle, mark);
    // dlsym also searches the library's dependencies, so a mark may come from another file;
    // comparing the paths rules that out.
    if (library.loaded && text != nullptr && fileOf(text) == library.path) {
        library.standin = static_cast<const char*>(text);
    }
    dlclose(handle);
    return library;
}

void printLoadedLibraries(std::FILE* out) {
    printLoadedLibrary(out, "converter",
                       loadedLibrary(kConverterFile, "createFactoryConv", "tessel_duvu_standin_tessel"));
    printLoadedLibrary(out, "logging service",
                       loadedLibrary("libplinth.so", "createLogger", "tessel_duvu_standin_plinth"));
}

}  // namespace tool
