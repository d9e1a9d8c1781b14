// Converts in.bin into out.bin with the default arguments, printing the progress.
#include <tessel-duvu/tessel-duvu.h>

#include <chrono>
#include <iostream>
#include <thread>

int main() {
    const char* arguments =
        R"({"AudioBitrate":128000,"AudioChannels":2,"AudioFormat":1,"AudioSampleRate":48000,)"
        R"("AudioIndex":0,"AudioId":0,"Container":1,"VideoCodec":1,"VideoBitrate":2000000,)"
        R"("VideoFrameRate":25,"VideoHeight":720,"VideoWidth":1280,"VideoIndex":0,)"
        R"("VideoId":0,"ConvPriority":1,"AcceleratorActivated":0})";
    tessel_task_id task = 0;
    if (tessel_conv_raw(u"in.bin", u"out.bin", arguments, &task) != TESSEL_OK) return 1;
    double progress = 0.0;
    int error = 0;
    while (tessel_conv_getProgress_raw(task, &progress, &error) == TESSEL_OK && progress < 100.0) {
        std::cout << progress << " %\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tessel_conv_close_raw(task);
    std::cout << "ended with error code " << error << '\n';
    return error == 0 ? 0 : 1;
}
