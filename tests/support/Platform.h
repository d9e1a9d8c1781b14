#pragma once
// What the tests need of the operating system, in one form for POSIX and
// Windows: scratch folders, environment settings as a host changes them
// while it runs, and UTF-8 names as the platform's paths.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace testplatform {

// UTF-8 to UTF-16 (the tests' own names and texts are valid UTF-8).
inline std::u16string utf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// A UTF-8 name as a path the file functions open as that name (on Windows,
// by its UTF-16 form).
inline std::filesystem::path pathOf(const std::string& utf8) {
#if defined(_WIN32)
    const std::u16string wide = utf16(utf8);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

// A new, empty folder of the system's temporary folder, named
// <prefix><unique>; its UTF-8 path ("" when none could be made).
inline std::string makeScratchDir(const std::string& prefix) {
#if defined(_WIN32)
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return "";
    }
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path dir =
            base / (prefix + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64() % 1000000) + "-" + std::to_string(attempt));
        if (std::filesystem::create_directory(dir, error)) {
            return dir.u8string();
        }
    }
    return "";
#else
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
#endif
}

inline void removeTree(const std::string& utf8) {
    std::error_code ignored;
    std::filesystem::remove_all(pathOf(utf8), ignored);
}

// Sets or removes an environment variable of this process: on Windows in
// the process environment that the stand-ins read (GetEnvironmentVariableW),
// not only in the C runtime's copy.
// (Only there: a stand-in that read the C runtime's copy would then miss
// every setting the tests make.)
inline void setEnv(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void unsetEnv(const char* name) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, nullptr);
#else
    unsetenv(name);
#endif
}

// The variable's value; false when it is unset.
inline bool getEnv(const char* name, std::string& value) {
#if defined(_WIN32)
    char buffer[4096];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) {
        value.clear();
        return length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    value.assign(buffer, length);
    return true;
#else
    const char* text = std::getenv(name);
    value = text != nullptr ? text : "";
    return text != nullptr;
#endif
}

}  // namespace testplatform
