// The words and comparisons about outputs that are the same on every
// platform (FileChecks.h): what a command that did not complete left behind.
#include "FileChecks.h"

#include "Messages.h"
#include "Units.h"

#include <random>

namespace tool {

bool sameState(const OutputState& a, const OutputState& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::string randomPart() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string part;
    for (int i = 0; i < 6; ++i) {
        part += kLetters[pick(source)];
    }
    return part;
}

std::string existsMessage(const std::string& path, const std::string& role) {
    return "the " + role + " " + quoted(path) + " already exists; give -f (--force) to overwrite it";
}

std::string describeLeftOutput(const std::string& path, const OutputState& before) {
    const OutputState after = observeOutput(path);
    if (!after.exists) {
        return "no output was written";
    }
    if (sameState(before, after)) {
        return quoted(path) + " is as it was";
    }
    return quoted(path) + " is left behind incomplete (" + formatBytes(static_cast<double>(after.size)) + ")";
}

}  // namespace tool
