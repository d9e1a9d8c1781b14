// What is the same on every platform about loading the library
// (TesselLibrary.h).
#include "TesselLibrary.h"

#include "Messages.h"
#include "Quoting.h"

namespace tool {

namespace {

template <typename Function>
void take(Function& entry, void* address) {
    entry = reinterpret_cast<Function>(address);
}

}  // namespace

const char* libraryFileName() { return TESSEL_CONVERT_LIBRARY; }

const TesselLibrary& tesselLibrary() {
    static const TesselLibrary library = loadTesselLibrary();
    return library;
}

void takeEntryPoints(TesselLibrary& library, const std::string& file, void* (*find)(void* module, const char* name),
                     void* module) {
    take(library.convert, find(module, "tessel_conv_raw"));
    take(library.getProgress, find(module, "tessel_conv_getProgress_raw"));
    take(library.close, find(module, "tessel_conv_close_raw"));
    take(library.unite, find(module, "tessel_uniteStreams"));
    if (library.convert == nullptr || library.getProgress == nullptr || library.close == nullptr ||
        library.unite == nullptr) {
        library.problem = file + " lacks an entry point of the library";
    }
}

const TesselLibrary* libraryFor(const std::string& what) {
    const TesselLibrary& library = tesselLibrary();
    if (library.loaded()) {
        return &library;
    }
    tell("cannot " + what + ": " + library.problem);
    return nullptr;
}

}  // namespace tool
