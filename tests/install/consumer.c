/* A program built against an installed tessel-duvu: asks for the progress
 * of a task that was never started, closes it, and forwards a frame save. */
#include <tessel-duvu/tessel-duvu.h>

#include <stdio.h>

static int failures = 0;

static void expect(int actual, int expected, const char* what) {
    if (actual != expected) {
        fprintf(stderr, "consumer: %s returned %d, expected %d\n", what, actual, expected);
        ++failures;
    }
}

int main(void) {
    double progress = -1.0;
    int errorCode = 0;
    expect(tessel_conv_getProgress_raw(0, &progress, &errorCode), TESSEL_E_FAILED,
           "tessel_conv_getProgress_raw(0)");
    expect(errorCode, TESSEL_E_FAILED, "its errorCode");
    expect(progress == -1.0, 1, "progress left unchanged");
    expect(tessel_conv_close_raw(0), TESSEL_E_FAILED, "tessel_conv_close_raw(0)");
    expect(tessel_uniteStreams(NULL, NULL, NULL), TESSEL_E_INVALID_ARGUMENT, "tessel_uniteStreams(NULL...)");
    expect(tessel_saveFrameRaw(0, 0, 0.0), TESSEL_OK, "tessel_saveFrameRaw(0, 0, 0.0)");
    if (failures == 0) {
        printf("consumer: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
