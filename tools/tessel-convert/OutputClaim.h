// A command's output from before it starts to its end. The converter writes
// a file of the tool's own, created exclusively beside the output under a
// hidden name; only a command that succeeded puts it at the output's name,
// in one rename, so that the name holds a whole result or what was there
// before. Without --force the tool also claims the output's name before the
// library is called, creating it empty and exclusively: a second run into
// the same new output finds it there and is refused, and a link planted at
// the name is never followed. A command that does not complete removes its
// hidden file and its own claim, and leaves a file it was to replace as it
// was.
#pragma once

#include "FileChecks.h"

#include <optional>
#include <string>

namespace tool {

class OutputClaim {
public:
    // Notes what is at `path`, claims the name unless `force`, and creates
    // the hidden file; on failure returns the message. With `force` an
    // existing output that is no regular file (a FIFO, a device) is written
    // by the converter as it is, as no file may take its place.
    std::optional<std::string> claim(const std::string& path, const std::string& role, bool force, bool keepPartial);

    // The name the library is given: the hidden file, or the output itself.
    const std::string& writePath() const { return temporary_.empty() ? path_ : temporary_; }

    // What is at the path before the command: nothing, when it was created.
    const OutputState& before() const { return before_; }

    // For a command that succeeded: puts the hidden file at the output's
    // name, when it is still the file created and, without --force, the
    // name still holds the claim. On failure removes what it made and
    // returns the message.
    std::optional<std::string> commit();

    // For a command that did not complete: removes the hidden file (or,
    // with --keep-partial, renames it to OUTPUT.partial) and the claim while
    // it is the tool's, empty and unchanged, and says what is left.
    std::string left();

private:
    void removeClaim();

    std::string path_;
    std::string role_;
    std::string temporary_;
    bool keepPartial_ = false;
    OutputState before_;
    OutputState temporaryState_;
    std::optional<OutputState> created_;
};

}  // namespace tool
