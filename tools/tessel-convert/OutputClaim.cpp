#include "OutputClaim.h"

#include "Messages.h"
#include "Units.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tool {
namespace {

bool sameFile(const OutputState& a, const OutputState& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// The tests' hold point: with TESSEL_CONVERT_TEST_HOLD naming a FIFO, the
// tool reads it to its end once the job has ended, before it looks at the
// output; a test opens it for writing, changes what it wants and closes it.
void holdForTest() {
#if !defined(_WIN32)
    const char* hold = std::getenv("TESSEL_CONVERT_TEST_HOLD");
    if (hold == nullptr || *hold == '\0') {
        return;
    }
    const int fd = ::open(hold, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
#endif
}

}  // namespace

std::optional<std::string> OutputClaim::claim(const std::string& path, const std::string& role, bool force,
                                              bool keepPartial) {
    path_ = path;
    role_ = role;
    keepPartial_ = keepPartial;
    before_ = observeOutput(path);
    if (force && isSpecialFile(path)) {
        return std::nullopt;
    }
    if (!force) {
        OutputState created;
        if (std::optional<std::string> problem = createOutput(path, role, created)) {
            return problem;
        }
        created_ = created;
    }
    if (std::optional<std::string> problem = createTemporary(path, role, temporary_, temporaryState_)) {
        temporary_.clear();
        removeClaim();
        return problem;
    }
    return std::nullopt;
}

void OutputClaim::removeClaim() {
    if (created_) {
        const OutputState now = observeName(path_);
        if (now.size == 0 && sameState(*created_, now)) {
            removeFile(path_);
        }
        created_.reset();
    }
}

std::optional<std::string> OutputClaim::commit() {
    holdForTest();
    if (temporary_.empty()) {
        return std::nullopt;
    }
    const std::string temporary = temporary_;
    temporary_.clear();
    if (!sameFile(temporaryState_, observeName(temporary))) {
        removeClaim();
        return "the file the " + role_ + " " + quoted(path_) + " was written to, " + quoted(temporary) +
               ", was removed or replaced during the job; " + describeLeftOutput(path_, before_);
    }
    if (created_) {
        const OutputState now = observeName(path_);
        if (!(now.size == 0 && sameFile(*created_, now))) {
            removeFile(temporary);
            created_.reset();
            return "the " + role_ + " " + quoted(path_) +
                   " was removed or replaced during the job: the result was not put there, and what is there "
                   "now is left as it is";
        }
    } else if (before_.exists) {
        copyPermissions(path_, temporary);
    }
    if (!renameReplacing(temporary, path_)) {
        const std::string reason = std::strerror(errno);
        removeFile(temporary);
        removeClaim();
        return "cannot put the result at the " + role_ + " " + quoted(path_) + " (" + reason + "); " +
               describeLeftOutput(path_, before_);
    }
    created_.reset();
    return std::nullopt;
}

std::string OutputClaim::left() {
    std::string kept;
    if (!temporary_.empty()) {
        const std::string temporary = temporary_;
        temporary_.clear();
        const OutputState partial = observeName(temporary);
        if (keepPartial_ && sameFile(temporaryState_, partial)) {
            const std::string name = path_ + ".partial";
            const std::string where = renameIfFree(temporary, name) ? name : temporary;
            kept = "; the partial output was kept as " + quoted(where) + " (" +
                   formatBytes(static_cast<double>(partial.size)) + ")";
        } else if (sameFile(temporaryState_, partial)) {
            removeFile(temporary);
        }
    }
    removeClaim();
    return describeLeftOutput(path_, before_) + kept;
}

}  // namespace tool
