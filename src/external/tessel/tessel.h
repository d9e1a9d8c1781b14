#pragma once
// C-linkage exports of the closed `tessel` converter library (libtessel.so).
#include <cstdint>

#include "IFactoryConv.h"
#include "IMediaTranscoder.h"

extern "C" {

// Stores the converter's factory through `factory` and returns true, or
// returns false when none can be had (whatever it left in `*factory`).
// A factory is never released.
bool createFactoryConv(IFactoryConv** factory);

// Saves one frame: `streamIndex` and `frameNumber` select it, `timeSeconds`
// positions it. Returns 0 on success or a converter code.
int saveFrameRaw(int32_t streamIndex, int32_t frameNumber, double timeSeconds);

// Converts an audio file: `sourcePath` and `destinationPath` are
// NUL-terminated UTF-16 paths; `sampleRate` and `channels` describe the
// output. Returns 0 on success or a converter code.
int audioConvRaw(const char16_t* sourcePath, const char16_t* destinationPath,
                 int32_t sampleRate, int32_t channels);
}
