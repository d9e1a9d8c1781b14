#pragma once
// The stand-ins' settings: environment variables, read at every use, so a
// host that changes one while it runs is heard at the next use. On Windows
// they are read from the process environment itself (the C runtime's getenv
// reads a copy taken when the runtime started and never sees such a change).
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace standin_environment {

// The value of variable `name` (ASCII), UTF-8; nothing when it is unset.
inline std::optional<std::string> text(const char* name) {
#if defined(_WIN32)
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // the size needed, terminator included
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), out.data(),
                            size, nullptr, nullptr);
    }
    return out;
#else
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
#endif
}

// Whether variable `name` is set to anything but empty or "0".
inline bool flag(const char* name) {
    const std::optional<std::string> value = text(name);
    return value && !value->empty() && *value != "0";
}

// The decimal integer in variable `name` (surrounding blanks after it
// allowed), or `fallback` when it is unset, empty, not a whole integer, or
// outside [min, max].
inline long long integer(const char* name, long long fallback, long long min, long long max) {
    const std::optional<std::string> value = text(name);
    if (!value || value->empty()) {
        return fallback;
    }
    const char* begin = value->c_str();
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return fallback;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (*end != '\0' || number < min || number > max) {
        return fallback;
    }
    return number;
}

// Whether variable TESSEL_STANDIN_THROW_IN names `call` (a comma-separated
// list of the stand-in's operation names).
inline bool asksToThrow(const char* call) {
    const std::optional<std::string> calls = text("TESSEL_STANDIN_THROW_IN");
    if (!calls) {
        return false;
    }
    const std::string wanted(call);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = calls->find(',', begin);
        if (calls->compare(begin, end == std::string::npos ? std::string::npos : end - begin, wanted) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        begin = end + 1;
    }
}

}  // namespace standin_environment

// Throws std::runtime_error when TESSEL_STANDIN_THROW_IN names `call`: a
// converter whose calls throw, across the boundary of its library.
inline void throwIfAsked(const char* call) {
    if (standin_environment::asksToThrow(call)) {
        throw std::runtime_error(std::string("stand-in: ") + call + " throws as asked");
    }
}
