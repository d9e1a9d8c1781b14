// The input, as a NUL-terminated text, is the argument document of
// tessel_conv_raw, with the scriptable converter in place of the real one
// and a waiter that passes no time. Every started task is closed at once.
//
// Checked: the result is 0, 100001 or 100006; the id is written on success
// only; closing a started task succeeds and leaves no transcoder alive; every
// logger reference is given back once and no logger is used after its last
// release.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "fakes/FakeConverter.h"
#include "fakes/FakeWaiter.h"
#include "fakes/RecordingLogger.h"
#include "tessel-duvu/tessel-duvu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    fake::converter().reset();
    fake::logger().reset();
    fake::FakeWaiter waiter(fake::FakeWaiter::Mode::Immediate);

    constexpr tessel_task_id kUntouched = 0xDEADBEEFCAFEF00Dull;
    tessel_task_id id = kUntouched;
    const int result = tessel_conv_raw(u"in.bin", u"out.bin", document.c_str(), &id);
    FUZZ_CHECK(result == TESSEL_OK || result == TESSEL_E_INVALID_ARGUMENT ||
               result == TESSEL_E_FAILED);
    if (result == TESSEL_OK) {
        FUZZ_CHECK(id != 0 && id != kUntouched);
        FUZZ_CHECK(tessel_conv_close_raw(id) == TESSEL_OK);
        FUZZ_CHECK(fake::converter().liveTranscoders() == 0);
    } else {
        FUZZ_CHECK(id == kUntouched);
    }
    FUZZ_CHECK(fake::logger().outstanding() == 0);
    FUZZ_CHECK(fake::logger().misuses().empty());
    return 0;
}
