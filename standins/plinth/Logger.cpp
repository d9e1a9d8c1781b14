// The stand-in logging service: reference-counted loggers that write one
// line per message to standard error.
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "Environment.h"
#include "external/plinth/plinth.h"

#if defined(_WIN32)
#define PLINTH_STANDIN_EXPORT __declspec(dllexport)
#else
#define PLINTH_STANDIN_EXPORT __attribute__((visibility("default")))
#endif

namespace plinth_standin {
namespace {

constexpr int kDefaultLevel = 3;

// Lines from different threads go out one at a time, each in one write(2).
std::mutex stderrMutex;

// PLINTH_LOG_LEVEL as a whole decimal int, or the default. Read at every
// call, so the level can be changed while the process runs.
int levelFromEnvironment() {
    const std::optional<std::string> setting = standin_environment::text("PLINTH_LOG_LEVEL");
    if (!setting) {
        return kDefaultLevel;
    }
    const char* text = setting->c_str();
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return kDefaultLevel;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return *end == '\0' ? static_cast<int>(value) : kDefaultLevel;
}

char levelLetter(int level) {
    static const char letters[] = "FACEWNTD";  // fatal .. trace, debug
    if (level <= 0) {
        return letters[0];
    }
    return level >= 7 ? letters[7] : letters[level];
}

// Appends `text`, with line breaks and other control characters turned into
// spaces so a message always stays on its one line.
void appendOneLine(std::string& line, const char* text) {
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        line += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    }
}

class Logger final : public ILogger {
public:
    int addRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    int release() override {
        const int left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // "[module] E3 file:line text\n"; "-" stands for a null module or file.
    int write(int level, const char* module, const char* text, const char* file,
              int line) override {
        try {
            std::string out = "[";
            appendOneLine(out, module != nullptr ? module : "-");
            out += "] ";
            out += levelLetter(level);
            out += std::to_string(level);
            out += ' ';
            appendOneLine(out, file != nullptr ? file : "-");
            out += ':';
            out += std::to_string(line);
            out += ' ';
            appendOneLine(out, text != nullptr ? text : "");
            out += '\n';
            return writeLine(out) ? 0 : 1;
        } catch (const std::bad_alloc&) {
            return 1;
        }
    }

    int getLevel() override { return levelFromEnvironment(); }

private:
    static bool writeLine(const std::string& out) {
        std::lock_guard<std::mutex> lock(stderrMutex);
        const char* data = out.data();
        std::size_t size = out.size();
#if defined(_WIN32)
        // The standard error handle as it is now, bytes as they are (no
        // text-mode line ends).
        const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
        while (size > 0) {
            DWORD count = 0;
            if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
                !WriteFile(handle, data, static_cast<DWORD>(size), &count, nullptr) || count == 0) {
                return false;
            }
            data += count;
            size -= count;
        }
        return true;
#else
        while (size > 0) {
            const ssize_t count = ::write(STDERR_FILENO, data, size);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            data += count;
            size -= static_cast<std::size_t>(count);
        }
        return true;
#endif
    }

    std::atomic<int> references_{1};
};

}  // namespace
}  // namespace plinth_standin

extern "C" PLINTH_STANDIN_EXPORT int createLogger(ILogger** logger) {
    if (logger == nullptr) {
        return 1;
    }
    *logger = new (std::nothrow) plinth_standin::Logger();
    return *logger != nullptr ? 0 : 2;
}
