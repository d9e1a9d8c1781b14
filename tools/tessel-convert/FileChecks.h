// Checks of the paths a user gives, made before the library is called, and
// what became of an output after a command that did not complete.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tool {

// A file given as an input: its path, its role in the messages ("source",
// "first input", ...) and, once checked, its identity (device and inode; on
// Windows volume serial number and file index) and size.
struct InputFile {
    std::string path;
    std::string role;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
};

// The input exists, is a regular file and can be read; fills its identity.
// On failure returns the message naming the path and the reason.
std::optional<std::string> checkInput(InputFile& input);

// The output's folder exists and is writable; the output is not a directory
// and not one of the inputs (the same file, also through a link); an
// existing output is refused unless `force`. On failure returns the message.
std::optional<std::string> checkOutput(const std::string& path, const std::string& role,
                                       const std::vector<InputFile>& inputs, bool force);

// What is at an output's path at one moment.
struct OutputState {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    struct timespec modified {};
};

OutputState observeOutput(const std::string& path);

// Whether two states are of the same file, unchanged.
bool sameState(const OutputState& a, const OutputState& b);

// "the output 'x' already exists; give -f (--force) to overwrite it".
std::string existsMessage(const std::string& path, const std::string& role);

// Creates the output, which must not exist, as an empty file in one step
// that no link is followed by (O_CREAT|O_EXCL|O_NOFOLLOW; CREATE_NEW on
// Windows), and fills `created` with its state. On failure returns the
// message: existsMessage when anything is there, a link too.
std::optional<std::string> createOutput(const std::string& path, const std::string& role, OutputState& created);

// Removes the file at `path` (not a folder); false when it cannot.
bool removeFile(const std::string& path);

// What is at the name itself, a link not followed (on Windows as
// observeOutput): for telling whether the name still holds the tool's claim.
OutputState observeName(const std::string& path);

// Whether something is at `path` that is neither a regular file nor a
// link to one: a FIFO, a device, a socket (followed through a link).
bool isSpecialFile(const std::string& path);

// Creates, beside the output `path`, an empty file of the tool's own with a
// hidden name (".NAME.XXXXXX.tessel-part"), exclusively and following no
// link; fills `temporary` with its name and `created` with its state. On
// failure returns the message.
std::optional<std::string> createTemporary(const std::string& path, const std::string& role, std::string& temporary,
                                           OutputState& created);

// Gives `to` the permissions of the regular file `from`; false when it cannot.
bool copyPermissions(const std::string& from, const std::string& to);

// Renames `from` onto `to` in one step, replacing whatever is at `to` (a
// link is replaced, not followed); false, with errno set, when it cannot.
bool renameReplacing(const std::string& from, const std::string& to);

// Renames `from` to `to` only while nothing is at `to`; false otherwise.
bool renameIfFree(const std::string& from, const std::string& to);

// The hidden name's random part: six letters and digits.
std::string randomPart();

// Whether a command that did not complete left its output behind, given the
// state before it started: "no output was written", "'x' is as it was" or
// "'x' is left behind incomplete (N bytes)".
std::string describeLeftOutput(const std::string& path, const OutputState& before);

}  // namespace tool
