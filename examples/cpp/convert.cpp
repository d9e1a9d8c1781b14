// convert SOURCE DESTINATION UNITED
//
// Converts SOURCE into DESTINATION through libtessel-duvu with a progress
// line, then unites SOURCE and DESTINATION into UNITED. A task is an object
// that closes itself; a failure is an exception that says what went wrong.
#include <tessel-duvu/tessel-duvu.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The UTF-16 form of a UTF-8 path; throws when the path is not UTF-8.
std::u16string utf16(const std::string& path) {
    std::u16string out;
    for (std::size_t i = 0; i < path.size();) {
        const auto lead = static_cast<unsigned char>(path[i]);
        const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (more < 0 || lead > 0xF4 || i + more >= path.size()) {
            throw std::invalid_argument(path + ": not a UTF-8 path");
        }
        constexpr unsigned char leadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
        char32_t c = lead & leadBits[more];
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(path[i + k]);
            if ((next & 0xC0) != 0x80) throw std::invalid_argument(path + ": not a UTF-8 path");
            c = (c << 6) | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            throw std::invalid_argument(path + ": not a UTF-8 path");
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += more + 1;
    }
    return out;
}

// A conversion task; closing it (here: destroying it) cancels what is left and forgets it.
class Conversion {
public:
    Conversion(const std::string& source, const std::string& destination, const std::string& arguments) {
        const int result = tessel_conv_raw(utf16(source).c_str(), utf16(destination).c_str(), arguments.c_str(), &id_);
        if (result != TESSEL_OK) {
            throw std::runtime_error("not started (" + std::to_string(result) + "): " +
                                     tessel_result_text(TESSEL_RESULT_OF_CONV_RAW, result));
        }
    }
    ~Conversion() { tessel_conv_close_raw(id_); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Waits for the end, handing each new percent to `onProgress`; throws when the conversion failed.
    template <typename OnProgress>
    void wait(OnProgress onProgress) {
        double progress = -1.0, last = -1.0;
        int error = 0;
        while (tessel_conv_getProgress_raw(id_, &progress, &error) == TESSEL_OK) {
            if (progress != last) onProgress(last = progress);
            if (progress >= 100.0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (error != 0) {
            throw std::runtime_error("conversion failed (" + std::to_string(error) + "): " +
                                     tessel_result_text(TESSEL_RESULT_OF_TASK, error));
        }
    }

private:
    tessel_task_id id_ = 0;
};

// Unites `first` and `second` into `output`; blocks until done, throws when it failed.
void unite(const std::string& first, const std::string& second, const std::string& output) {
    const int result = tessel_uniteStreams(utf16(first).c_str(), utf16(second).c_str(), utf16(output).c_str());
    if (result != TESSEL_OK) {
        throw std::runtime_error("uniting failed (" + std::to_string(result) + "): " +
                                 tessel_result_text(TESSEL_RESULT_OF_UNITE_STREAMS, result));
    }
}

// The default argument document with a 1920 x 1080 picture: a member given
// again counts with its last value.
const std::string kArguments = std::string(TESSEL_DEFAULT_ARGUMENTS_JSON).insert(
    sizeof TESSEL_DEFAULT_ARGUMENTS_JSON - 2, R"(,"VideoWidth":1920,"VideoHeight":1080)");

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " SOURCE DESTINATION UNITED\n";
        return 2;
    }
    try {
        {
            Conversion conversion(argv[1], argv[2], kArguments);
            conversion.wait([&](double percent) { std::cout << "\r" << argv[1] << ": " << percent << " %" << std::flush; });
            std::cout << "\nconverted " << argv[1] << " into " << argv[2] << '\n';
        }
        unite(argv[1], argv[2], argv[3]);
        std::cout << "united " << argv[1] << " and " << argv[2] << " into " << argv[3] << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "\nconvert: " << error.what() << '\n';
        return 1;
    }
}
