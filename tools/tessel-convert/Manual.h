// What the help pages and the manual page say, as blocks that each form
// renders in its own way: the text of --help (Help), roff (ManPage).
#pragma once

#include "CommandTable.h"

#include <string>
#include <vector>

namespace tool {

struct Block {
    enum class Kind {
        Heading,    // text: a section's title
        Paragraph,  // text: filled to the width
        Item,       // term and text: a term and what it means
        Example,    // text: one line as it is typed
    };
    Kind kind;
    std::string term;
    std::string text;
};

using Page = std::vector<Block>;

// Everything: what --help, `help` and the manual page show.
Page wholeManual();

// The page of one command: what `help COMMAND` and `COMMAND --help` show.
Page commandManual(const CommandSpec& command);

// One line for the manual page's NAME section.
constexpr const char* kToolSummary = "convert and unite media files with libtessel-duvu";

}  // namespace tool
