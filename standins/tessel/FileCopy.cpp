#include "FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessel_standin {

bool UniqueFd::close() {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close(2) fails; never retry.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

namespace {

// Opens `path` without ever blocking in open(2) (a FIFO without a peer, a
// device) and keeps it only when the opened file is a regular one; reads and
// writes on it block as usual afterwards.
UniqueFd openRegular(const char* path, int flags, struct stat& info) {
    UniqueFd fd(::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return UniqueFd();
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        return UniqueFd();
    }
    return fd;
}

}  // namespace

UniqueFd openInput(const char* path) {
    if (path == nullptr) {
        return UniqueFd();
    }
    struct stat info {};
    return openRegular(path, O_RDONLY, info);
}

std::uint64_t fileSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

UniqueFd createOutput(const char* path, const std::vector<UniqueFd>& inputs) {
    if (path == nullptr) {
        return UniqueFd();
    }
    // Truncated only once the opened file is known to be a regular file
    // other than every input.
    struct stat output {};
    UniqueFd fd = openRegular(path, O_WRONLY | O_CREAT, output);
    if (!fd) {
        return UniqueFd();
    }
    for (const UniqueFd& input : inputs) {
        struct stat source {};
        if (::fstat(input.get(), &source) == 0 && source.st_dev == output.st_dev &&
            source.st_ino == output.st_ino) {
            return UniqueFd();
        }
    }
    if (::ftruncate(fd.get(), 0) != 0) {
        return UniqueFd();
    }
    return fd;
}

ssize_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (count == 0) {
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace tessel_standin
