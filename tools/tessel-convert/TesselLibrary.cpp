// POSIX: the library through dlopen, found where the loader looks for the
// tool's libraries (LD_LIBRARY_PATH, the tool's run path, the system's
// folders, the loader's cache).
#include "TesselLibrary.h"

#include "ElfRunPath.h"
#include "Quoting.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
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

std::string quotedList(const std::vector<std::string>& folders) {
    std::string list;
    for (const std::string& folder : folders) {
        list += (list.empty() ? "" : ", ") + quoted(folder);
    }
    return list;
}

// The folders of LD_LIBRARY_PATH.
std::vector<std::string> libraryPathFolders() {
    std::vector<std::string> folders;
    const char* value = std::getenv("LD_LIBRARY_PATH");
    std::string rest = value != nullptr ? value : "";
    for (std::size_t begin = 0; begin <= rest.size();) {
        const std::size_t end = std::min(rest.find_first_of(":;", begin), rest.size());
        if (end > begin) {
            folders.push_back(rest.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return folders;
}

// Where the loader looked for `missing`, needed by the library at `path`:
// LD_LIBRARY_PATH, the library's run path, the loader's cache, then the
// system's folders (those it searched for the tool that are neither of the
// tool's run path nor of LD_LIBRARY_PATH).
std::string placesLookedIn(const std::string& path, const std::vector<std::string>& toolFolders) {
    const std::vector<std::string> fromEnvironment = libraryPathFolders();
    const std::vector<std::string> ownRunPath = runPathFolders(path);
    const std::vector<std::string> toolRunPath = runPathFolders("/proc/self/exe");
    std::vector<std::string> system;
    for (const std::string& folder : toolFolders) {
        const auto among = [&](const std::vector<std::string>& list) {
            return std::find_if(list.begin(), list.end(), [&](const std::string& other) {
                       return resolved(other) == resolved(folder);
                   }) != list.end();
        };
        if (!among(fromEnvironment) && !among(toolRunPath)) {
            system.push_back(folder);
        }
    }
    std::string places;
    if (!fromEnvironment.empty()) {
        places += "LD_LIBRARY_PATH (" + quotedList(fromEnvironment) + "), ";
    }
    if (!ownRunPath.empty()) {
        places += "its run path (" + quotedList(ownRunPath) + "), ";
    }
    places += "the loader's cache";
    if (!system.empty()) {
        places += " and the system's folders (" + quotedList(system) + ")";
    }
    return places;
}

// Why the library could not be loaded from `tried` (a path, or its name for
// the loader's cache), after a look in `folders`.
void describeFailure(TesselLibrary& library, const std::string& tried, const std::vector<std::string>& folders,
                     const std::string& error) {
    const std::string name = libraryFileName();
    const std::string missing = unopened(error);
    library.missing = missing;
    if (!missing.empty() && missing != name) {
        library.problem = (tried == name ? name + " (from the loader's cache)" : quoted(resolved(tried))) +
                          " needs " + missing + ", which is in none of the places it looks: " +
                          placesLookedIn(tried == name ? std::string() : tried, folders);
        return;
    }
    if (missing == name) {
        library.problem = name + " was not found: looked in " + (folders.empty() ? "no folder" : quotedList(folders)) +
                          " and the loader's cache";
        return;
    }
    library.problem = quoted(tried) + " could not be loaded: " + error;
}

}  // namespace

TesselLibrary loadTesselLibrary() {
    TesselLibrary library;
    // Looked for in the loader's folders by the tool itself and loaded by
    // its path: a dlopen by name would search the folders of whichever
    // library calls it (a sanitizer's runtime wraps dlopen), not the tool's.
    const std::vector<std::string> folders = searchedFolders();
    std::string tried = libraryFileName();
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + libraryFileName();
        if (::access(candidate.c_str(), F_OK) == 0) {
            tried = candidate;
            break;
        }
    }
    dlerror();
    void* handle = dlopen(tried.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        describeFailure(library, tried, folders, error != nullptr ? error : "unknown loader error");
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
