#include <tessel-duvu/tessel-duvu.h>
#include <chrono>
#include <iostream>
#include <thread>

int main() {  // converts in.bin into out.bin with the default arguments, printing the progress
    tessel_task_id task = 0;
    if (tessel_conv_raw(u"in.bin", u"out.bin", TESSEL_DEFAULT_ARGUMENTS_JSON, &task) != TESSEL_OK) return 1;
    double progress = 0.0; int error = 0;
    for (; tessel_conv_getProgress_raw(task, &progress, &error) == TESSEL_OK && progress < 100.0;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) std::cout << progress << " %\n";
    tessel_conv_close_raw(task);
    std::cout << "ended with error code " << error << '\n';
    return error == 0 ? 0 : 1;
}
