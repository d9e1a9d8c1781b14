#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <tessel-duvu/tessel-duvu.h>
#include <stdio.h>
#include <time.h>

int main(void) { /* converts in.bin into out.bin with the default arguments */
    tessel_task_id task;
    if (tessel_conv_raw(u"in.bin", u"out.bin", TESSEL_DEFAULT_ARGUMENTS_JSON, &task) != TESSEL_OK) return 1;
    double progress = 0.0; int error = 0;
    while (tessel_conv_getProgress_raw(task, &progress, &error) == TESSEL_OK && progress < 100.0)
        nanosleep(&(struct timespec){.tv_nsec = 100000000}, NULL); /* 0.1 s */
    tessel_conv_close_raw(task);
    printf("ended with error code %d\n", error);
    return error == 0 ? 0 : 1;
}
