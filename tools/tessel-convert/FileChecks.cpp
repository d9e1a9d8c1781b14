#include "FileChecks.h"

#include "Messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>

namespace tool {
namespace {

// "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b". The root needs its own
// case, as cutting at position 0 would leave an empty name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> checkInput(InputFile& input) {
    const std::string prefix = "cannot read the " + input.role + " " + quoted(input.path) + ": ";
    struct stat info {};
    if (::stat(input.path.c_str(), &info) != 0) {
        return prefix + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return prefix + std::strerror(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return prefix + "not a regular file";
    }
    // Opening tells what the permissions, the file system and any access
    // control say; non-blocking in case the file was replaced by a pipe.
    const int fd = ::open(input.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return prefix + std::strerror(errno);
    }
    ::close(fd);
    // Filled only when all checks passed. As stat follows links, this is the identity of the
    // target.
    input.device = info.st_dev;
    input.inode = info.st_ino;
    input.size = info.st_size;
    return std::nullopt;
}

std::optional<std::string> checkOutput(const std::string& path, const std::string& role,
                                       const std::vector<InputFile>& inputs, bool force) {
    const std::string prefix = "cannot write the " + role + " " + quoted(path) + ": ";
    const std::string folder = folderOf(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return prefix + "its folder " + quoted(folder) + " " +
               (errno == ENOENT ? std::string("does not exist") : std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return prefix + quoted(folder) + " is not a folder";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return prefix + "its folder " + quoted(folder) + " is not writable (" + std::strerror(errno) + ")";
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        return std::nullopt;  // nothing there yet
    }
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return prefix + std::strerror(EISDIR);
        }
        for (const InputFile& input : inputs) {
            if (info.st_dev == input.device && info.st_ino == input.inode) {
                return "the " + role + " " + quoted(path) + " is the " + input.role + " " + quoted(input.path) +
                       " (the same file); choose another " + role;
            }
        }
    }
    if (!force) {
        return existsMessage(path, role);
    }
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
        return "cannot overwrite the " + role + " " + quoted(path) + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

namespace {

OutputState stateOf(const struct stat& info) {
    OutputState state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = info.st_mtim;
    return state;
}

}  // namespace

OutputState observeOutput(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? stateOf(info) : OutputState{};
}

std::optional<std::string> createOutput(const std::string& path, const std::string& role, OutputState& created) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return existsMessage(path, role);
        }
        return "cannot write the " + role + " " + quoted(path) + ": " + std::strerror(errno);
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    created = known ? stateOf(info) : OutputState{};
    return std::nullopt;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

OutputState observeName(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? stateOf(info) : OutputState{};
}

bool isSpecialFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::optional<std::string> createTemporary(const std::string& path, const std::string& role, std::string& temporary,
                                           OutputState& created) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int error = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = folder + "." + name + "." + randomPart() + ".tessel-part";
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat info {};
            const bool known = ::fstat(fd, &info) == 0;
            ::close(fd);
            created = known ? stateOf(info) : OutputState{};
            return std::nullopt;
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    return "cannot write the " + role + " " + quoted(path) + ": cannot create a file beside it (" +
           std::strerror(error) + ")";
}

bool copyPermissions(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return ::chmod(to.c_str(), info.st_mode & 07777) == 0;
}

bool renameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool renameIfFree(const std::string& from, const std::string& to) {
    // link() fails when anything is at `to`; the hidden name then goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace tool
