/*
 * Makes text fit to print in a message, either quoted for a shell or with only its control
 * characters escaped. Both forms rest on eachRun, which cuts the text into runs that print and
 * runs that do not, so that printing UTF-8 passes through whole and only the other bytes become
 * escapes.
 */
#include "Quoting.h"

#include "Utf8.h"

#include <cstdint>
#include <cstdio>

namespace tool {
namespace {

// Refuses the control characters below 0x20, DEL, and the range 0x80 to 0x9F, which some terminals
// also obey.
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
                // The cast to unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
                // gives \351. Three digits are always written, so a digit that follows in the text
                // cannot be read as part of the escape.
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
        std::size_t length = utf8CharacterAt(text, at, codePoint);
        const bool prints = length != 0 && printing(codePoint);
        // With length 0 no character was decoded, so one byte is taken as non-printing; without
        // this step the loop would never advance.
        if (length == 0) {
            length = 1;
        }
        // A change of kind closes the run; the test for an empty run keeps a text that starts with
        // a control character from handing out an empty one first.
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
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

std::string quoted(const std::string& text) {
    // A first pass only finds out whether everything prints. An empty text has no runs, so it
    // counts as printing and comes out as ''.
    bool allPrint = true;
    eachRun(text, [&](const std::string&, bool prints) { allPrint = allPrint && prints; });
    if (allPrint) {
        if (text.find('\'') == std::string::npos) {
            return "'" + text + "'";
        }
        // These characters keep a meaning for the shell inside double quotes, so it's becomes
        // "it's", but a text with both ' and $ goes to singleQuoted.
        if (text.find_first_of("\"$`\\!") == std::string::npos) {
            return "\"" + text + "\"";
        }
        return singleQuoted(text);
    }
    std::string out;
    eachRun(text, [&](const std::string& run, bool prints) {
        // The pieces stand side by side, which a shell reads as one word: a, a newline and b give
        // 'a'$'\n''b'.
        out += prints ? singleQuoted(run) : "$'" + escaped(run) + "'";
    });
    return out;
}

std::string escapeControls(const std::string& text) {
    std::string out;
    // A backslash already in the text is not doubled, so the result is for reading and cannot be
    // turned back with certainty.
    eachRun(text, [&](const std::string& run, bool prints) { out += prints ? run : escaped(run); });
    return out;
}

}  // namespace tool
