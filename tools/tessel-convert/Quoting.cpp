#include "Quoting.h"

#include <cstdint>
#include <cstdio>

namespace tool {
namespace {

// The length of the UTF-8 character at `at`, or 0 when the byte there starts
// none; its code point through `codePoint`.
std::size_t characterAt(const std::string& text, std::size_t at, uint32_t& codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        codePoint = lead & 0x1F;
        length = 2;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        codePoint = lead & 0x0F;
        length = 3;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        codePoint = lead & 0x07;
        length = 4;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool printing(uint32_t codePoint) {
    return codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0);
}

// A non-printing run's bytes as C escapes.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        switch (c) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += octal;
            }
        }
    }
    return out;
}

// Splits `text` into runs of printing and non-printing characters and hands
// each to `take(run, printing)`.
template <typename Take>
void eachRun(const std::string& text, Take take) {
    std::string run;
    bool runPrints = true;
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t codePoint = 0;
        std::size_t length = characterAt(text, at, codePoint);
        const bool prints = length != 0 && printing(codePoint);
        if (length == 0) {
            length = 1;
        }
        if (prints != runPrints && !run.empty()) {
            take(run, runPrints);
            run.clear();
        }
        runPrints = prints;
        run.append(text, at, length);
        at += length;
    }
    if (!run.empty()) {
        take(run, runPrints);
    }
}

std::string singleQuoted(const std::string& run) {
    std::string out = "'";
    for (const char c : run) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

std::string quoted(const std::string& text) {
    bool allPrint = true;
    eachRun(text, [&](const std::string&, bool prints) { allPrint = allPrint && prints; });
    if (allPrint) {
        if (text.find('\'') == std::string::npos) {
            return "'" + text + "'";
        }
        if (text.find_first_of("\"$`\\!") == std::string::npos) {
            return "\"" + text + "\"";
        }
        return singleQuoted(text);
    }
    std::string out;
    eachRun(text, [&](const std::string& run, bool prints) {
        out += prints ? singleQuoted(run) : "$'" + escaped(run) + "'";
    });
    return out;
}

std::string escapeControls(const std::string& text) {
    std::string out;
    eachRun(text, [&](const std::string& run, bool prints) { out += prints ? run : escaped(run); });
    return out;
}

}  // namespace tool
