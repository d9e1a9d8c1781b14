#include "ArgumentFile.h"

#include "ArgumentDocument.h"
#include "JsonHandle.h"
#include "Messages.h"
#include "Suggestion.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>

#include "WindowsConsole.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstring>

namespace tool {
namespace {

// An argument document is a small object; anything larger is the wrong file.
constexpr std::size_t kMaxArgumentBytes = 1024 * 1024;

// Owns one descriptor and closes it on every return path of the reader. A negative value, as a
// failed open gives, is held but not closed. Copying is disabled because two owners would close
// the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

std::string typeName(const json_t* value) {
    switch (json_typeof(value)) {
        case JSON_OBJECT: return "an object";
        case JSON_ARRAY: return "an array";
        case JSON_STRING: return "a string";
        case JSON_INTEGER: return "an integer";
        case JSON_REAL: return "a number with a fraction or an exponent";
        case JSON_TRUE:
        case JSON_FALSE: return "a boolean";
        case JSON_NULL: return "null";
    }
    return "a value";
}

// A value as the message shows it: cut to a readable length, at a
// character's boundary, saying how long it was.
std::string shortened(const std::string& text) {
    constexpr std::size_t kShown = 60;
    if (text.size() <= kShown) {
        return text;
    }
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;  // not inside a UTF-8 sequence
    }
    return text.substr(0, end) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string where(const json_error_t& error) {
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
}

// The first of the members `root` holds, in the library's order, that is
// not an integer; `outOfRange` tells whether a real at least 2^63 in
// magnitude counts as a fault (for a document read with its integers as
// reals).
std::optional<std::string> firstBadMember(const std::string& file, const json_t* root, bool outOfRange) {
    for (const Member& member : kMembers) {
        const json_t* value = json_object_get(root, member.name);
        if (value == nullptr) {
            continue;
        }
        if (outOfRange) {
            if (json_is_real(value) && std::fabs(json_real_value(value)) >= 9223372036854775808.0) {
                return "in the argument file " + file + ", " + member.name +
                       " is outside the signed 64-bit range";
            }
            if (!json_is_number(value)) {
                return "in the argument file " + file + ", " + member.name + " is " + typeName(value) +
                       ", not an integer";
            }
        } else if (!json_is_integer(value)) {
            return "in the argument file " + file + ", " + member.name + " is " + typeName(value) + " (" +
                   shortened(dumpJson(value)) + "), not an integer";
        }
    }
    return std::nullopt;
}

// The first name in `root` that is no member but looks like a slip for one.
std::optional<std::string> firstMisspelling(const std::string& file, json_t* root) {
    const std::vector<std::string> names = memberNames();
    const char* key = nullptr;
    json_t* value = nullptr;
    json_object_foreach(root, key, value) {
        if (memberIndex(key)) {
            continue;
        }
        const std::string hint = didYouMean(key, names);
        if (!hint.empty()) {
            return "the argument file " + file + " has the member " + quoted(shortened(key)) + ", which is no member" +
                   hint;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readArgumentFile(const std::string& path, std::string& text) {
    const std::string prefix = "cannot read the argument file " + quoted(path) + ": ";
#if defined(_WIN32)
    const FileDescriptor file(::_wopen(wideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY));
#else
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
#endif
    if (file.get() < 0) {
        return prefix + std::strerror(errno);
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return prefix + std::strerror(errno);
        }
        if (got == 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxArgumentBytes) {
            return prefix + "larger than 1 MiB, which no argument document is";
        }
    }
}

std::optional<std::string> mergeArgumentFile(const std::string& path, const std::string& text,
                                             ArgumentDocument& document) {
    const std::string file = quoted(path);
    // A byte-order mark, as Notepad and PowerShell write one: UTF-8's is
    // left out; UTF-16 is refused, saying how to save the file as UTF-8.
    const bool utf8Mark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        const char* order = text[0] == '\xFF' ? "little-endian" : "big-endian";
        return "the argument file " + file + " is UTF-16 (" + order +
               ", with a byte-order mark); save it as UTF-8 (in PowerShell: tessel-convert defaults | Out-File "
               "-Encoding utf8 arguments.json)";
    }
    const std::string json = utf8Mark ? text.substr(3) : text;
    // The library reads the text up to its first NUL byte.
    if (json.find('\0') != std::string::npos) {
        return "the argument file " + file + " contains a NUL byte, which JSON text never does";
    }
    json_error_t error;
    const JsonPtr root(json_loads(json.c_str(), 0, &error));
    if (root == nullptr) {
        if (json_error_code(&error) != json_error_numeric_overflow) {
            return "the argument file " + file + " is not JSON: " + error.text + " (" + where(error) + ")";
        }
        // An integer beyond 64 bits: read the integers as reals to find it.
        json_error_t widenedError;
        const JsonPtr widened(json_loads(json.c_str(), JSON_DECODE_INT_AS_REAL, &widenedError));
        if (widened != nullptr && json_is_object(widened.get())) {
            if (std::optional<std::string> bad = firstBadMember(file, widened.get(), true)) {
                return bad;
            }
        }
        return "the argument file " + file + " holds an integer outside the signed 64-bit range (" +
               where(error) + ")";
    }
    if (!json_is_object(root.get())) {
        return "the argument file " + file + " holds " + typeName(root.get()) +
               " where the argument document is an object";
    }
    if (std::optional<std::string> bad = firstBadMember(file, root.get(), false)) {
        return bad;
    }
    if (std::optional<std::string> bad = firstMisspelling(file, root.get())) {
        return bad;
    }
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (const json_t* value = json_object_get(root.get(), kMembers[i].name)) {
            document.setValue(i, static_cast<int64_t>(json_integer_value(value)));
        }
    }
    return std::nullopt;
}

}  // namespace tool
