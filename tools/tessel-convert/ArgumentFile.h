// Members of the argument document from a file (--args): read and checked
// before the library sees them, so that a fault is told by the member's name.
#pragma once

#include "ArgumentDocument.h"

#include <optional>
#include <string>

namespace tool {

// Reads the whole file into `text`; on failure returns the message, which
// names the file and the system's reason.
std::optional<std::string> readArgumentFile(const std::string& path, std::string& text);

// Checks `text` the way the library reads a document: JSON whose top-level
// value is an object; each of the sixteen members that it holds an integer
// within signed 64 bits. A name that is no member but close to one (a case
// or spelling slip) is refused; other names are left out, as the library
// ignores them. Returns the message for the first fault (members in the
// library's order, then the misspelt names), naming the file and the member;
// else sets the members the file holds in `document`.
std::optional<std::string> mergeArgumentFile(const std::string& path, const std::string& text,
                                             ArgumentDocument& document);

}  // namespace tool
