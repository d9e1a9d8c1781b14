// The public header as a C++17 host includes it.
#include "tessel-duvu/tessel-duvu.h"

#include <string>

namespace {

// Every entry point, with the exact type the header gives it.
[[maybe_unused]] int (*const start)(const tessel_char16*, const tessel_char16*, const char*,
                                    tessel_task_id*) = tessel_conv_raw;
[[maybe_unused]] int (*const query)(tessel_task_id, double*, int*) = tessel_conv_getProgress_raw;
[[maybe_unused]] int (*const close_task)(tessel_task_id) = tessel_conv_close_raw;
[[maybe_unused]] int (*const unite)(const tessel_char16*, const tessel_char16*,
                                    const tessel_char16*) = tessel_uniteStreams;
[[maybe_unused]] int (*const save_frame)(int32_t, int32_t, double) = tessel_saveFrameRaw;
[[maybe_unused]] int (*const audio)(const tessel_char16*, const tessel_char16*, int32_t, int32_t) =
    tessel_audioConvRaw;

#if defined(_WIN32)
// On Windows, the Windows API's UTF-16 strings as they are.
[[maybe_unused]] int startWide(const wchar_t* in, const wchar_t* out, tessel_task_id* task) {
    return tessel_conv_raw(in, out, TESSEL_DEFAULT_ARGUMENTS_JSON, task);
}
[[maybe_unused]] int uniteWide() { return tessel_uniteStreams(L"a.bin", L"b.bin", L"both.bin"); }
[[maybe_unused]] int audioWide() { return tessel_audioConvRaw(L"in.wav", L"out.wav", 48000, 2); }
#endif

}  // namespace

std::string describeTask(int code) { return tessel_result_text(TESSEL_RESULT_OF_TASK, code); }
// Initialising an array this way compiles only while the macro expands to a string literal.
constexpr const char kDefaults[] = TESSEL_DEFAULT_ARGUMENTS_JSON;
static_assert(TESSEL_E_TASK_NO_TRANSCODER == -7 && TESSEL_E_TASK_FAILED == -9, "task codes");
// sizeof counts the terminating null: "{}" gives 3 and passes, while an empty literal gives 1.
static_assert(sizeof kDefaults > 2, "default document");
