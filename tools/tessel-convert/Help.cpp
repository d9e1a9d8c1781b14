#include "Help.h"

#include "LoadedLibraries.h"
#include "Manual.h"
#include "Messages.h"

#include "TesselLibrary.h"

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
    std::istringstream words(text);
    std::string word;
    std::string out;
    std::size_t column = first;
    bool lineEmpty = true;
    while (words >> word) {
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
                if (lead.size() + 2 <= kTextColumn) {
                    text += lead + std::string(kTextColumn - lead.size(), ' ') +
                            fill(block.text, kTextColumn, kTextColumn);
                } else {
                    text += lead + "\n" + std::string(kTextColumn, ' ') + fill(block.text, kTextColumn, kTextColumn);
                }
                break;
            }
            case Block::Kind::Example:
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
    const TesselLibrary& library = tesselLibrary();
    if (library.loaded()) {
        std::fprintf(out, "library: %s\n", library.path.empty() ? "not known" : library.path.c_str());
        printLoadedLibraries(out);
        return;
    }
    if (library.missing == kConverterFile) {
        std::fprintf(out, "library: not loaded, as the converter was not found\n");
        std::fprintf(out, "converter: not found: %s\n", library.problem.c_str());
    } else {
        std::fprintf(out, "library: not loaded: %s\n", library.problem.c_str());
        std::fprintf(out, "converter: not loaded\n");
    }
    std::fprintf(out, "logging service: not loaded\n");
}

}  // namespace tool
