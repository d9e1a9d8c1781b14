// Windows: the checks of FileChecks.h on UTF-16 names, files told apart by
// volume serial number and file index, with the messages the POSIX build
// gives (the C runtime's texts for the same causes).
#include "FileChecks.h"

#include "Messages.h"
#include "WindowsConsole.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace tool {
namespace {

// The C runtime's text for a Windows error, as POSIX says it; the system's
// own text for the others.
std::string describe(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return std::strerror(EACCES);
        case ERROR_DIRECTORY: return std::strerror(ENOTDIR);
        default: break;
    }
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
        wide.pop_back();
    }
    if (wide.empty()) {
        return "Windows error " + std::to_string(error);
    }
    return utf8FromWide(wide).value_or("Windows error " + std::to_string(error));
}

// What a name refers to: opened for its attributes only (a directory too,
// and without waiting for a pipe's peer).
struct Found {
    DWORD error = ERROR_SUCCESS;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD type = FILE_TYPE_UNKNOWN;
    bool directory() const { return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

Found find(const std::string& path) {
    Found found;
    const HANDLE handle = CreateFileW(wideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        found.error = GetLastError();
        return found;
    }
    found.type = GetFileType(handle);
    if (found.type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &found.info) == 0) {
        found.error = GetLastError();
    }
    CloseHandle(handle);
    return found;
}

std::uint64_t indexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                     info.nFileSizeLow);
}

// Why what `find` found is not a file to read or write: the error, a device
// or pipe, a directory; nullopt for a regular file.
std::optional<std::string> notARegularFile(const Found& found) {
    if (found.error != ERROR_SUCCESS) {
        return describe(found.error);
    }
    if (found.type != FILE_TYPE_DISK) {
        return std::string("not a regular file");
    }
    if (found.directory()) {
        return std::string(std::strerror(EISDIR));
    }
    return std::nullopt;
}

// The folder part of a name ("." for none): after the last / or \, or the
// drive ("C:") itself.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    if (slash == 0 || (slash == 2 && path[1] == ':')) {
        return path.substr(0, slash + 1);
    }
    return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> checkInput(InputFile& input) {
    const std::string prefix = "cannot read the " + input.role + " " + quoted(input.path) + ": ";
    const Found found = find(input.path);
    if (const std::optional<std::string> problem = notARegularFile(found)) {
        return prefix + *problem;
    }
    // Opening tells what the permissions and any access control say.
    const HANDLE handle = CreateFileW(wideFromUtf8(input.path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return prefix + describe(GetLastError());
    }
    CloseHandle(handle);
    input.device = found.info.dwVolumeSerialNumber;
    input.inode = indexOf(found.info);
    input.size = sizeOf(found.info);
    return std::nullopt;
}

std::optional<std::string> checkOutput(const std::string& path, const std::string& role,
                                       const std::vector<InputFile>& inputs, bool force) {
    const std::string prefix = "cannot write the " + role + " " + quoted(path) + ": ";
    const std::string folder = folderOf(path);
    const Found place = find(folder);
    if (place.error != ERROR_SUCCESS) {
        const bool missing = place.error == ERROR_FILE_NOT_FOUND || place.error == ERROR_PATH_NOT_FOUND;
        return prefix + "its folder " + quoted(folder) + " " +
               (missing ? std::string("does not exist") : describe(place.error));
    }
    if (place.type != FILE_TYPE_DISK || !place.directory()) {
        return prefix + quoted(folder) + " is not a folder";
    }
    const Found found = find(path);
    if (found.error == ERROR_FILE_NOT_FOUND || found.error == ERROR_PATH_NOT_FOUND) {
        return std::nullopt;  // nothing there yet
    }
    if (const std::optional<std::string> problem = notARegularFile(found)) {
        return prefix + *problem;
    }
    for (const InputFile& input : inputs) {
        if (found.info.dwVolumeSerialNumber == input.device && indexOf(found.info) == input.inode) {
            return "the " + role + " " + quoted(path) + " is the " + input.role + " " + quoted(input.path) +
                   " (the same file); choose another " + role;
        }
    }
    if (!force) {
        return existsMessage(path, role);
    }
    if ((found.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "cannot overwrite the " + role + " " + quoted(path) + ": " + std::strerror(EACCES);
    }
    return std::nullopt;
}

namespace {

OutputState stateOf(const BY_HANDLE_FILE_INFORMATION& info) {
    OutputState state;
    state.exists = true;
    state.device = info.dwVolumeSerialNumber;
    state.inode = indexOf(info);
    state.size = sizeOf(info);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime;  // 100 ns since 1601
    state.modified.tv_sec = static_cast<time_t>(ticks / 10000000);
    state.modified.tv_nsec = static_cast<long>((ticks % 10000000) * 100);
    return state;
}

}  // namespace

OutputState observeOutput(const std::string& path) {
    const Found found = find(path);
    if (found.error == ERROR_SUCCESS && found.type == FILE_TYPE_DISK) {
        return stateOf(found.info);
    }
    return OutputState{};
}

std::optional<std::string> createOutput(const std::string& path, const std::string& role, OutputState& created) {
    // CREATE_NEW fails on anything at the name, a link (never followed) too.
    const HANDLE handle =
        CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return existsMessage(path, role);
        }
        return "cannot write the " + role + " " + quoted(path) + ": " + describe(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    created = known ? stateOf(info) : OutputState{};
    return std::nullopt;
}

bool removeFile(const std::string& path) { return DeleteFileW(wideFromUtf8(path).c_str()) != 0; }

OutputState observeName(const std::string& path) { return observeOutput(path); }

bool isSpecialFile(const std::string& path) {
    const Found found = find(path);
    return found.error == ERROR_SUCCESS && found.type != FILE_TYPE_DISK;
}

std::optional<std::string> createTemporary(const std::string& path, const std::string& role, std::string& temporary,
                                           OutputState& created) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash != std::string::npos ? slash + 1 : (path.size() >= 2 && path[1] == ':' ? 2 : 0);
    const std::string folder = path.substr(0, start);
    const std::string name = path.substr(start);
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = folder + "." + name + "." + randomPart() + ".tessel-part";
        const HANDLE handle = CreateFileW(wideFromUtf8(temporary).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info{};
            const bool known = GetFileInformationByHandle(handle, &info) != 0;
            CloseHandle(handle);
            created = known ? stateOf(info) : OutputState{};
            return std::nullopt;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return "cannot write the " + role + " " + quoted(path) + ": cannot create a file beside it (" + describe(error) +
           ")";
}

bool copyPermissions(const std::string&, const std::string&) { return true; }

bool renameReplacing(const std::string& from, const std::string& to) {
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return false;
    }
    return true;
}

bool renameIfFree(const std::string& from, const std::string& to) {
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        return false;
    }
    return true;
}

}  // namespace tool
