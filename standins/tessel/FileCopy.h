#pragma once
// File helpers of the stand-in converter: owned descriptors, opening inputs
// and outputs, whole reads and writes. POSIX descriptors (FileCopy.cpp) or
// Windows handles (FileCopyWindows.cpp).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel_standin {

// An open file: a POSIX descriptor, or a Windows HANDLE as an integer (whose
// INVALID_HANDLE_VALUE is -1 too).
#if defined(_WIN32)
using Descriptor = std::intptr_t;
#else
using Descriptor = int;
#endif

// Owns one open file descriptor (-1 = none); only closing differs by
// platform (FileCopy.cpp, FileCopyWindows.cpp).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(Descriptor fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { close(); }

    Descriptor get() const { return fd_; }
    explicit operator bool() const { return fd_ != -1; }
    Descriptor release() {
        const Descriptor fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor; false when close(2) reported an error.
    bool close();

private:
    Descriptor fd_ = -1;
};

// Opens a regular file for reading; empty when it cannot be opened or is not
// a regular file. Never blocks on a FIFO or a device.
UniqueFd openInput(const char* path);

// Size in bytes of the open file `fd` (0 when it cannot be told).
std::uint64_t fileSize(Descriptor fd);

// Creates or truncates `path` for writing. Refuses (empty result) a path that
// is not a regular file (never blocking on a FIFO or a device) or that names
// the same file as one of `inputs`, so a save never truncates its own source.
UniqueFd createOutput(const char* path, const std::vector<UniqueFd>& inputs);

// read(2) retried on EINTR: bytes read, 0 at end of file, -1 on error.
ssize_t readSome(Descriptor fd, char* buffer, std::size_t size);

// Writes all of `data`, retrying short writes and EINTR.
bool writeAll(Descriptor fd, const char* data, std::size_t size);

// Copies the rest of `in` to `out` through `buffer`: kOk, kReadFailed or
// kWriteFailed (CopyRest.cpp, on every platform).
int copyRest(Descriptor in, Descriptor out, std::vector<char>& buffer);

}  // namespace tessel_standin
