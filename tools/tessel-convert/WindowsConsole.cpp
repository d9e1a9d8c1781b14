/*
 * Wraps the Windows calls for text conversion, console setup and module paths in standard strings.
 * Each conversion calls the system twice, first for the size and then to fill a string of that
 * size. The console functions look up the standard handles at each call and keep no state.
 */
#include "WindowsConsole.h"

#include <windows.h>

#include <vector>

namespace tool {

std::optional<std::string> utf8FromWide(const std::wstring& wide) {
    // The system call reports a length of 0 as an error, so empty text is answered here.
    if (wide.empty()) {
        return std::string();
    }
    // The explicit length keeps a terminating null out of the count. WC_ERR_INVALID_CHARS makes a
    // lone surrogate fail instead of being replaced.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wideFromUtf8(const std::string& utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    // Without the strict flag, invalid bytes are replaced rather than refused, so the result may
    // differ from the input; there is no failure value to tell the caller.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    }
    return out;
}

void prepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        // Fails for a stream redirected to a file or pipe, which is then left alone. The new flags
        // are added to the current mode so that its other settings survive.
        if (GetConsoleMode(handle, &mode) != 0) {
            SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

bool standardErrorIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int consoleColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        // The visible window, not the scroll buffer, which can be wider. Both edges are inclusive:
        // 0 to 119 is 120 columns.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) {
            return columns;
        }
    }
    return 80;
}

std::string modulePathOf(const void* address) {
    HMODULE module = nullptr;
    // The first flag makes the second argument an address inside the module instead of a name; the
    // other leaves the reference count as it is, so no FreeLibrary is owed.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module) == 0) {
        return "";
    }
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return "";
        }
        // A path that does not fit is cut and the buffer's size returned, so only a smaller length
        // proves it whole. Otherwise the buffer doubles, from 260 to 520 and on, and the call is
        // repeated.
        if (length < name.size()) {
            return utf8FromWide(std::wstring(name.data(), length)).value_or("");
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace tool
