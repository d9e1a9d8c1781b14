// POSIX: the library through dlopen, found as the loader finds it for the
// tool (LD_LIBRARY_PATH, the tool's run path, the system's folders).
#include "TesselLibrary.h"

#include "Quoting.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tool {
namespace {

// The folders the loader searches for a library the tool loads, in its
// order, its run path's $ORIGIN expanded.
std::vector<std::string> searchedFolders() {
    std::vector<std::string> folders;
    void* self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (self == nullptr || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) {
        return folders;
    }
    std::vector<unsigned char> storage(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
        for (unsigned int i = 0; i < info->dls_cnt; ++i) {
            folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    return folders;
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

// The file a loader message says it could not open ("libtessel.so: cannot
// open shared object file: ..."), or "".
std::string unopened(const std::string& error) {
    const std::size_t colon = error.find(": cannot open shared object file");
    return colon == std::string::npos ? std::string() : error.substr(0, colon);
}

void describeFailure(TesselLibrary& library, const std::string& error) {
    const std::string name = libraryFileName();
    std::string folders;
    std::string found;
    for (const std::string& folder : searchedFolders()) {
        folders += (folders.empty() ? "" : ", ") + quoted(folder);
        if (found.empty() && ::access((folder + "/" + name).c_str(), F_OK) == 0) {
            found = resolved(folder + "/" + name);
        }
    }
    const std::string missing = unopened(error);
    library.missing = missing;
    if (!missing.empty() && missing != name && !found.empty()) {
        library.problem = quoted(found) + " needs " + missing +
                          ", which is in none of the folders it looks in (its run path, LD_LIBRARY_PATH, "
                          "the loader's cache and the system's library folders)";
    } else if (missing == name) {
        library.problem = name + " was not found: looked in " + (folders.empty() ? "no folder" : folders) +
                          " and the loader's cache";
    } else {
        library.problem = name + " could not be loaded: " + error;
    }
}

}  // namespace

TesselLibrary loadTesselLibrary() {
    TesselLibrary library;
    dlerror();
    void* handle = dlopen(libraryFileName(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        describeFailure(library, error != nullptr ? error : "unknown loader error");
        return library;
    }
    // Kept for the life of the process.
    takeEntryPoints(library, libraryFileName(), &dlsym, handle);
    Dl_info info{};
    if (library.convert != nullptr && dladdr(reinterpret_cast<void*>(library.convert), &info) != 0 &&
        info.dli_fname != nullptr) {
        library.path = resolved(info.dli_fname);
    }
    return library;
}

}  // namespace tool
