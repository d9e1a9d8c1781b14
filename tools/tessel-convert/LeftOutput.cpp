// What a command that did not complete left at its output's path: the same
// words on every platform, from observeOutput (FileChecks.h).
#include "FileChecks.h"

#include "Messages.h"
#include "Units.h"

namespace tool {

std::string describeLeftOutput(const std::string& path, const OutputState& before) {
    const OutputState after = observeOutput(path);
    if (!after.exists) {
        return "no output was written";
    }
    if (before.exists && after.device == before.device && after.inode == before.inode &&
        after.size == before.size && after.modified.tv_sec == before.modified.tv_sec &&
        after.modified.tv_nsec == before.modified.tv_nsec) {
        return quoted(path) + " is as it was";
    }
    return quoted(path) + " is left behind incomplete (" + formatBytes(static_cast<double>(after.size)) + ")";
}

}  // namespace tool
