#pragma once
#include <cstdint>

#include "ParameterBlocks.h"

namespace tessel_duvu {

// What one argument document describes.
struct ConversionArguments {
    VideoParams video;
    AudioParams audio;
    int32_t priority = 1;        // ConvPriority
    bool acceleration = false;   // AcceleratorActivated == 1
};

// Reads the argument document `json` (never null) into `out`.
// Returns 0; 100006 when the text is not JSON; 100001 when one of the sixteen
// required members is missing or not a JSON integer. Each failure is logged;
// only the first faulty member, in examination order, is reported. On failure
// `out` is partly filled and must be discarded.
int parseConversionArguments(const char* json, ConversionArguments& out);

}  // namespace tessel_duvu
