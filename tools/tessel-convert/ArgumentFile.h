// An argument document from a file (--args): read and checked before the
// library sees it, so that a fault is told by the member's name.
#pragma once

#include <optional>
#include <string>

namespace tool {

// Reads the whole file into `text`; on failure returns the message, which
// names the file and the system's reason.
std::optional<std::string> readArgumentFile(const std::string& path, std::string& text);

// Checks `text` the way the library reads it: JSON whose top-level value is
// an object with the sixteen members, each an integer within signed 64 bits.
// Returns the message for the first fault (members in the library's order),
// naming the file and the member.
std::optional<std::string> checkArgumentDocument(const std::string& path, const std::string& text);

}  // namespace tool
