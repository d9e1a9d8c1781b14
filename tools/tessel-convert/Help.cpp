#include "Help.h"

#include "LoadedLibraries.h"
#include "Manual.h"
#include "Messages.h"

#include "tessel-duvu/tessel-duvu.h"

#if defined(_WIN32)
#include "WindowsConsole.h"
#else
#include <dlfcn.h>
#endif

#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

namespace tool {
namespace {

constexpr std::size_t kWidth = 78;
constexpr std::size_t kIndent = 2;
constexpr std::size_t kTextColumn = 24;

// `text` filled into lines of at most kWidth columns, the first starting at
// `first`, the others at `indent`.
std::string fill(const std::string& text, std::size_t first, std::size_t indent) {
    // Reading word by word turns any run of spaces or line breaks in the text into a single space.
    std::istringstream words(text);
    std::string word;
    std::string out;
    std::size_t column = first;
    bool lineEmpty = true;
    while (words >> word) {
        // The 1 is the space before the word: at column 70 a word of 7 letters ends at 78 and
        // stays, one of 8 moves down. A word wider than the line is not split.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + "\n";
}

void printPage(std::FILE* out, const Page& page) {
    std::string text;
    // Starting as Heading keeps a first paragraph from being set apart from nothing.
    Block::Kind previous = Block::Kind::Heading;
    for (const Block& block : page) {
        // A paragraph stands apart from what is not its heading, and so
        // does the list that follows it.
        const bool apart = (block.kind == Block::Kind::Paragraph && previous != Block::Kind::Heading) ||
                           (block.kind == Block::Kind::Item && previous == Block::Kind::Paragraph);
        if (apart && !text.empty()) {
            text += "\n";
        }
        previous = block.kind;
        switch (block.kind) {
            case Block::Kind::Heading:
                text += (text.empty() ? "" : "\n") + block.text + "\n";
                break;
            case Block::Kind::Paragraph:
                text += std::string(kIndent, ' ') + fill(block.text, kIndent, kIndent);
                break;
            case Block::Kind::Item: {
                const std::string lead = std::string(kIndent, ' ') + block.term;
                // At least two spaces must separate term and text. "--progress=MODE" makes a lead
                // of 17 columns and gets 7 spaces of padding; a lead longer than 22 puts the text
                // on the next line, at the same column.
                if (lead.size() + 2 <= kTextColumn) {
                    text += lead + std::string(kTextColumn - lead.size(), ' ') +
                            fill(block.text, kTextColumn, kTextColumn);
                } else {
                    text += lead + "\n" + std::string(kTextColumn, ' ') + fill(block.text, kTextColumn, kTextColumn);
                }
                break;
            }
            case Block::Kind::Example:
                // Examples are not filled, so that a command line stays in one piece to be copied.
                text += std::string(2 * kIndent, ' ') + block.text + "\n";
                break;
        }
    }
    std::fputs(text.c_str(), out);
}

}  // namespace

void printHelp(std::FILE* out) {
    printPage(out, wholeManual());
}

void printCommandHelp(std::FILE* out, const CommandSpec& command) {
    printPage(out, commandManual(command));
}

void printVersion(std::FILE* out) {
    std::fprintf(out, "%s %s\n", kProgram, TESSEL_CONVERT_VERSION);
#if defined(_WIN32)
    const std::string path = modulePathOf(reinterpret_cast<const void*>(&tessel_conv_getProgress_raw));
    std::fprintf(out, "library: %s\n", path.empty() ? "not known" : path.c_str());
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tessel_conv_raw), &info) != 0 && info.dli_fname != nullptr) {
        char resolved[PATH_MAX];
        const char* path = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
        std::fprintf(out, "library: %s\n", path);
    } else {
        std::fprintf(out, "library: not known\n");
    }
#endif
    printLoadedLibraries(out);
}

}  // namespace tool
