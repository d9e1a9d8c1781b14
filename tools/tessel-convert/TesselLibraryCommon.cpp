// What is the same on every platform about loading the library
// (TesselLibrary.h).
#include "TesselLibrary.h"

#include "Messages.h"

namespace tool {

const char* libraryFileName() { return TESSEL_CONVERT_LIBRARY; }

const TesselLibrary* libraryFor(const std::string& what) {
    const TesselLibrary& library = tesselLibrary();
    if (library.loaded()) {
        return &library;
    }
    tell("cannot " + what + ": " + library.problem);
    return nullptr;
}

}  // namespace tool
