// The stand-in converter's file helpers on Windows: handles opened by UTF-16
// name (CreateFileW), bytes as they are (no text mode), files told apart by
// volume serial number and file index.
#include <windows.h>

#include <cstdint>
#include <string>

#include "FileCopy.h"

namespace tessel_standin {

namespace {

HANDLE handleOf(Descriptor fd) { return reinterpret_cast<HANDLE>(fd); }
Descriptor descriptorOf(HANDLE handle) { return reinterpret_cast<Descriptor>(handle); }

// The UTF-8 name as UTF-16. Surrogates encoded on their own (what the
// library makes of a lone low surrogate in a UTF-16 path) come back as that
// unit, so every Windows name round-trips. False for bytes that are no
// such encoding.
bool widen(const char* path, std::wstring& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    while (*p != 0) {
        char32_t c = *p;
        int follow = 0;
        if (c < 0x80) {
            follow = 0;
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            follow = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            follow = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            follow = 3;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[follow] || c > 0x10FFFF) {
            return false;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return true;
}

// Opens `path` and keeps it only when it is a file on a disk (not a
// directory, pipe, console or device such as NUL). Opening never blocks: a
// named pipe without a free instance fails at once, one with an instance is
// opened and refused by its type.
UniqueFd openRegular(const char* path, DWORD access, DWORD disposition,
                     BY_HANDLE_FILE_INFORMATION& info) {
    std::wstring wide;
    if (path == nullptr || !widen(path, wide)) {
        return UniqueFd();
    }
    const HANDLE handle =
        CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    UniqueFd fd(descriptorOf(handle));
    if (!fd || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return UniqueFd();
    }
    return fd;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool UniqueFd::close() {
    if (fd_ == -1) {
        return true;
    }
    const bool closed = CloseHandle(handleOf(fd_)) != 0;
    fd_ = -1;
    return closed;
}

UniqueFd openInput(const char* path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return openRegular(path, GENERIC_READ, OPEN_EXISTING, info);
}

std::uint64_t fileSize(Descriptor fd) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(fd), &size) || size.QuadPart < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

UniqueFd createOutput(const char* path, const std::vector<UniqueFd>& inputs) {
    // Truncated only once the opened file is known to be a file on a disk
    // other than every input.
    BY_HANDLE_FILE_INFORMATION output{};
    UniqueFd fd = openRegular(path, GENERIC_WRITE, OPEN_ALWAYS, output);
    if (!fd) {
        return UniqueFd();
    }
    for (const UniqueFd& input : inputs) {
        BY_HANDLE_FILE_INFORMATION source{};
        if (GetFileInformationByHandle(handleOf(input.get()), &source) && sameFile(source, output)) {
            return UniqueFd();
        }
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handleOf(fd.get()), start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handleOf(fd.get()))) {
        return UniqueFd();
    }
    return fd;
}

ssize_t readSome(Descriptor fd, char* buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(handleOf(fd), buffer, wanted, &count, nullptr)) {
        return -1;
    }
    return static_cast<ssize_t>(count);
}

bool writeAll(Descriptor fd, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD count = 0;
        const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(handleOf(fd), data, part, &count, nullptr) || count == 0) {
            return false;
        }
        data += count;
        size -= count;
    }
    return true;
}

}  // namespace tessel_standin
