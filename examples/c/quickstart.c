/* Converts in.bin into out.bin with the default arguments. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <tessel-duvu/tessel-duvu.h>

#include <stdio.h>
#include <time.h>

int main(void) {
    const char* arguments =
        "{\"AudioBitrate\":128000,\"AudioChannels\":2,\"AudioFormat\":1,\"AudioSampleRate\":48000,"
        "\"AudioIndex\":0,\"AudioId\":0,\"Container\":1,\"VideoCodec\":1,\"VideoBitrate\":2000000,"
        "\"VideoFrameRate\":25,\"VideoHeight\":720,\"VideoWidth\":1280,\"VideoIndex\":0,"
        "\"VideoId\":0,\"ConvPriority\":1,\"AcceleratorActivated\":0}";
    tessel_task_id task;
    if (tessel_conv_raw(u"in.bin", u"out.bin", arguments, &task) != TESSEL_OK) {
        return 1;
    }
    double progress = 0.0;
    int error = 0;
    while (tessel_conv_getProgress_raw(task, &progress, &error) == TESSEL_OK && progress < 100.0) {
        nanosleep(&(struct timespec){.tv_nsec = 100000000}, NULL); /* 0.1 s */
    }
    tessel_conv_close_raw(task);
    printf("ended with error code %d\n", error);
    return error == 0 ? 0 : 1;
}
