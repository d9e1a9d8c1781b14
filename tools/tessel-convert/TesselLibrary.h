// The library, loaded when a command first needs it (as the bindings load
// it), so that the help, the version and the default document need neither
// the library nor the converter behind it.
#pragma once

#include "tessel-duvu/tessel-duvu.h"

#include <string>

namespace tool {

struct TesselLibrary {
    // The entry points the commands call; all set once loaded. The two that
    // take paths are named by their C types: on Windows the header adds
    // wchar_t overloads of them.
    using Convert = int(TESSEL_DUVU_CALL*)(const tessel_char16*, const tessel_char16*, const char*,
                                           tessel_task_id*);
    using Unite = int(TESSEL_DUVU_CALL*)(const tessel_char16*, const tessel_char16*, const tessel_char16*);
    Convert convert = nullptr;
    decltype(&tessel_conv_getProgress_raw) getProgress = nullptr;
    decltype(&tessel_conv_close_raw) close = nullptr;
    Unite unite = nullptr;

    std::string path;     // the file loaded, links resolved
    std::string problem;  // why it is not loaded, with where it was looked for; empty once loaded
    std::string missing;  // the file that was not found: the library's, or one it needs

    bool loaded() const { return problem.empty(); }
};

// The library's file name: libtessel-duvu.so.N, or tessel-duvu.dll.
const char* libraryFileName();

// Loads the library on the first call, the way the tool is installed: from
// the first of the loader's folders for the tool that holds it
// (LD_LIBRARY_PATH, the tool's run path: beside the tool in the build tree,
// the lib folder of an installation; the system's folders), else by name
// from the loader's cache; on Windows from the tool's own folder. Later
// calls give the same.
const TesselLibrary& tesselLibrary();

// The loading itself, one for each platform (TesselLibrary.cpp,
// TesselLibraryWindows.cpp); tesselLibrary calls it once.
TesselLibrary loadTesselLibrary();

// Takes the entry points through `find` (the address an exported name has,
// or null); one that is missing is the problem of the library `file`.
void takeEntryPoints(TesselLibrary& library, const std::string& file, void* (*find)(void* module, const char* name),
                     void* module);

// The loaded library, or nullptr after telling the user that `what` cannot
// run without it (exit status kExitFailed).
const TesselLibrary* libraryFor(const std::string& what);

}  // namespace tool
