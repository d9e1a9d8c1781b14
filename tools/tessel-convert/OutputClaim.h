// A command's output from before it starts to its end. Without --force the
// tool creates the output itself, exclusively, before the library is called:
// a second run into the same new output finds it there and is refused, and
// a link planted at the name is never followed. A command that does not
// complete removes only the file it created itself and nothing has written.
#pragma once

#include "FileChecks.h"

#include <optional>
#include <string>

namespace tool {

class OutputClaim {
public:
    // Notes what is at `path` and, unless `force`, creates it; on failure
    // returns the message.
    std::optional<std::string> claim(const std::string& path, const std::string& role, bool force);

    // What is at the path before the command: nothing, when it was created.
    const OutputState& before() const { return before_; }

    // For a command that did not complete: removes the file created by
    // claim() while it is that file, empty and unchanged, and says what is
    // left (describeLeftOutput).
    std::string left();

private:
    std::string path_;
    OutputState before_;
    std::optional<OutputState> created_;
};

}  // namespace tool
