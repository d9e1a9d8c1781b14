// The three C-linkage entry points of the stand-in converter; everything
// else in the library is hidden.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "Factory.h"
#include "FileCopy.h"
#include "StandinCodes.h"
#include "external/tessel/tessel.h"

#if defined(_WIN32)
#define TESSEL_STANDIN_EXPORT __declspec(dllexport)
#else
#define TESSEL_STANDIN_EXPORT __attribute__((visibility("default")))
#endif

namespace tessel_standin {
namespace {

// createFactoryConv hands out this same object each time, so callers share its acceleration
// switch.
Factory theFactory;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits go into the lead byte, then two groups of 6
        // follow.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// NUL-terminated UTF-16 to UTF-8; false on an unpaired surrogate.
bool toUtf8(const char16_t* text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; text[i] != u'\0'; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            const char32_t low = text[i + 1];  // the terminator at worst
            // A high surrogate at the very end meets the terminator, 0, which fails this range
            // test, so the loop never steps past it.
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, c);
    }
    return true;
}

int copyFile(const char16_t* sourcePath, const char16_t* destinationPath) {
    std::string source;
    std::string destination;
    if (!toUtf8(sourcePath, source) || !toUtf8(destinationPath, destination)) {
        return kBadArgument;
    }
    std::vector<UniqueFd> inputs;
    inputs.push_back(openInput(source.c_str()));
    if (!inputs.front()) {
        return kCannotOpenInput;
    }
    // The input must be open by now: createOutput compares files before truncating, so copying a
    // file onto itself ends in kCannotCreateOutput with its contents intact.
    UniqueFd output = createOutput(destination.c_str(), inputs);
    if (!output) {
        return kCannotCreateOutput;
    }
    std::vector<char> buffer(64 * 1024);
    const int result = copyRest(inputs.front().get(), output.get(), buffer);
    if (result != kOk) {
        return result;
    }
    // Closed by hand because the destructor drops the result, and a write error may surface only
    // at close.
    return output.close() ? kOk : kWriteFailed;
}

}  // namespace
}  // namespace tessel_standin

using namespace tessel_standin;

extern "C" TESSEL_STANDIN_EXPORT bool createFactoryConv(IFactoryConv** factory) {
    throwIfAsked("createFactoryConv");
    if (factory == nullptr) {
        return false;
    }
    *factory = nullptr;
    if (standin_environment::flag("TESSEL_STANDIN_NO_FACTORY")) {
        return false;
    }
    *factory = &theFactory;
    return true;
}

extern "C" TESSEL_STANDIN_EXPORT int saveFrameRaw(int32_t streamIndex, int32_t frameNumber,
                                                  double timeSeconds) {
    throwIfAsked("saveFrameRaw");
    // Infinity would pass the >= 0.0 test alone, hence isfinite.
    const bool valid =
        streamIndex >= 0 && frameNumber >= 0 && std::isfinite(timeSeconds) && timeSeconds >= 0.0;
    return valid ? kOk : kBadArgument;
}

extern "C" TESSEL_STANDIN_EXPORT int audioConvRaw(const char16_t* sourcePath,
                                                  const char16_t* destinationPath,
                                                  int32_t sampleRate, int32_t channels) {
    throwIfAsked("audioConvRaw");
    // Rate and channel count are only checked; the bytes are copied unchanged.
    if (sourcePath == nullptr || destinationPath == nullptr || sampleRate <= 0 || channels <= 0) {
        return kBadArgument;
    }
    // copyFile allocates the path strings and a 64 KiB buffer; running out of memory there becomes
    // a code instead of an exception.
    try {
        return copyFile(sourcePath, destinationPath);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}
