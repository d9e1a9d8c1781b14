// Which converter and logging service the process runs with: the files the
// loader took for libtessel.so and libplinth.so, and whether each is our
// stand-in (it exports the C string `tessel_duvu_standin_tessel` or
// `tessel_duvu_standin_plinth`).
#pragma once

#include <cstdio>
#include <string>

namespace tool {

// The converter's file name: libtessel.so, or tessel.dll.
extern const char* const kConverterFile;

struct LoadedLibrary {
    bool loaded = false;
    std::string path;     // the file, links resolved
    std::string standin;  // the stand-in's mark; empty for any other library
};

// The already loaded library the loader knows as `soname`, found through
// one of its exported functions; `mark` names the stand-in's mark.
LoadedLibrary loadedLibrary(const char* soname, const char* entryPoint, const char* mark);

// "ROLE: PATH", "ROLE: PATH (MARK)" for the stand-in, or "ROLE: not loaded".
void printLoadedLibrary(std::FILE* out, const char* role, const LoadedLibrary& library);

// "converter: PATH" and "logging service: PATH" lines, each saying so when
// it is the stand-in.
void printLoadedLibraries(std::FILE* out);

}  // namespace tool
