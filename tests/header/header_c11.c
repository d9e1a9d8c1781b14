#include "tessel-duvu/tessel-duvu.h"

/* Every entry point, with the exact type the header gives it. */
int (*const start)(const tessel_char16*, const tessel_char16*, const char*, tessel_task_id*) = tessel_conv_raw;
int (*const query)(tessel_task_id, double*, int*) = tessel_conv_getProgress_raw;
int (*const close_task)(tessel_task_id) = tessel_conv_close_raw;
int (*const unite)(const tessel_char16*, const tessel_char16*, const tessel_char16*) = tessel_uniteStreams;
int (*const save_frame)(int32_t, int32_t, double) = tessel_saveFrameRaw;
int (*const audio)(const tessel_char16*, const tessel_char16*, int32_t, int32_t) = tessel_audioConvRaw;
