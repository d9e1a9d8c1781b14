#include "tessel-duvu/tessel-duvu.h"

/* Every entry point, with the exact type the header gives it. */
int (*const start)(const tessel_char16*, const tessel_char16*, const char*, tessel_task_id*) = tessel_conv_raw;
int (*const query)(tessel_task_id, double*, int*) = tessel_conv_getProgress_raw;
int (*const close_task)(tessel_task_id) = tessel_conv_close_raw;
int (*const unite)(const tessel_char16*, const tessel_char16*, const tessel_char16*) = tessel_uniteStreams;
int (*const save_frame)(int32_t, int32_t, double) = tessel_saveFrameRaw;
int (*const audio)(const tessel_char16*, const tessel_char16*, int32_t, int32_t) = tessel_audioConvRaw;

/* The codes' texts and the default document, with no export behind them. */
const char* describe_unite(int result) { return tessel_result_text(TESSEL_RESULT_OF_UNITE_STREAMS, result); }
const char* const default_document = TESSEL_DEFAULT_ARGUMENTS_JSON;
const int task_codes[] = {TESSEL_E_TASK_NO_TRANSCODER, TESSEL_E_TASK_FAILED};
