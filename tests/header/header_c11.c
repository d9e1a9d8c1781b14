#include "tessel-duvu/tessel-duvu.h"

/* Every entry point is callable with the types the header names. */
int (*const entry_points[])(void) = {
    (int (*)(void))tessel_conv_raw,       (int (*)(void))tessel_conv_getProgress_raw,
    (int (*)(void))tessel_conv_close_raw, (int (*)(void))tessel_uniteStreams,
    (int (*)(void))tessel_saveFrameRaw,   (int (*)(void))tessel_audioConvRaw,
};
