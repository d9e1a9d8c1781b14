#include "OutputClaim.h"

namespace tool {

std::optional<std::string> OutputClaim::claim(const std::string& path, const std::string& role, bool force) {
    path_ = path;
    before_ = observeOutput(path);
    if (force) {
        return std::nullopt;
    }
    OutputState created;
    if (std::optional<std::string> problem = createOutput(path, role, created)) {
        return problem;
    }
    created_ = created;
    return std::nullopt;
}

std::string OutputClaim::left() {
    if (created_) {
        const OutputState now = observeOutput(path_);
        if (created_->exists && now.size == 0 && sameState(*created_, now)) {
            removeFile(path_);
        }
        created_.reset();
    }
    return describeLeftOutput(path_, before_);
}

}  // namespace tool
