// Windows: the library from the tool's own folder (where the installation
// and the build put both), the DLLs it needs looked for beside it first.
#include "TesselLibrary.h"

#include "Quoting.h"
#include "WindowsConsole.h"

#include <windows.h>

namespace tool {
namespace {

std::string folderOfTool() {
    const std::string tool = modulePathOf(reinterpret_cast<const void*>(&tesselLibrary));
    const std::size_t slash = tool.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : tool.substr(0, slash);
}

bool exists(const std::string& path) {
    return GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void* entry(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace

TesselLibrary loadTesselLibrary() {
    TesselLibrary library;
    const std::string folder = folderOfTool();
    const std::string path = folder + "\\" + libraryFileName();
    const HMODULE module =
        LoadLibraryExW(wideFromUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        if (!exists(path)) {
            library.missing = libraryFileName();
            library.problem = std::string(libraryFileName()) + " was not found: looked for " + quoted(path);
        } else if (error == ERROR_MOD_NOT_FOUND) {
            // Which of the two it needs is not beside it, when one is not.
            for (const char* needed : {"tessel.dll", "plinth.dll"}) {
                if (library.missing.empty() && !exists(folder + "\\" + needed)) {
                    library.missing = needed;
                }
            }
            library.problem = quoted(path) + " needs " +
                              (library.missing.empty() ? std::string("a DLL") : library.missing) +
                              ", which was found neither beside it nor on the system's path";
        } else {
            library.problem = quoted(path) + " could not be loaded: Windows error " + std::to_string(error);
        }
        return library;
    }
    takeEntryPoints(library, quoted(path), &entry, module);
    library.path = modulePathOf(reinterpret_cast<const void*>(library.convert));
    return library;
}

}  // namespace tool
