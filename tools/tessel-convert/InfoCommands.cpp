// The commands that only print: defaults, help, and the hidden __generate
// that the build calls for the manual page and the shell completions.
#include "ArgumentDocument.h"
#include "Commands.h"
#include "Completions.h"
#include "Help.h"
#include "ManPage.h"
#include "Messages.h"
#include "Suggestion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tool {
namespace {

// Copies the command table's names, in table order, into strings for the suggestion that runHelp
// adds to its error.
std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const CommandSpec& command : commandTable()) {
        names.emplace_back(command.name);
    }
    return names;
}

}  // namespace

int runDefaults(const std::vector<std::string>& args) {
    CommandLine line;
    // A status from readCommandLine ends the command here and becomes its exit status; without
    // one, the command goes on.
    if (const std::optional<int> status = readCommandLine("defaults", args, line)) {
        return *status;
    }
    std::printf("%s\n", ArgumentDocument().prettyJson().c_str());
    return 0;
}

int runHelp(const std::vector<std::string>& args) {
    CommandLine line;
    if (const std::optional<int> status = readCommandLine("help", args, line)) {
        return *status;
    }
    if (line.positional.empty()) {
        printHelp(stdout);
        return 0;
    }
    const CommandSpec* command = findCommand(line.positional[0]);
    if (command == nullptr) {
        return usageError("no help for " + quoted(line.positional[0]) + ", which is no command" +
                          didYouMean(line.positional[0], commandNames()));
    }
    printCommandHelp(stdout, *command);
    return 0;
}

int runGenerate(const std::vector<std::string>& args) {
    // The size is tested first, so that reading args[0] here and args[1] below stays in range.
    // Past this check args[0] is one of three words, so the last branch below can only mean zsh.
    if (args.size() != 2 || (args[0] != "man" && args[0] != "bash" && args[0] != "zsh")) {
        return usageError("__generate takes man, bash or zsh and the file to write");
    }
    // The text is complete before the file is opened, so an exception while making it leaves an
    // existing file untouched.
    const std::string text = args[0] == "man" ? manPage() : args[0] == "bash" ? bashCompletion() : zshCompletion();
    // Binary mode keeps each newline as it is, where text mode on Windows would write CR LF.
    std::FILE* out = std::fopen(args[1].c_str(), "wb");
    if (out == nullptr) {
        tell("cannot write " + quoted(args[1]) + ": " + std::strerror(errno));
        return kExitFailed;
    }
    const bool written = std::fputs(text.c_str(), out) != EOF;
    // fclose stands first so that the file is closed even after a failed fputs. It also flushes
    // what is buffered, so a full disk may show only here.
    if (std::fclose(out) != 0 || !written) {
        tell("cannot write " + quoted(args[1]) + ": " + std::strerror(errno));
        return kExitFailed;
    }
    return 0;
}

}  // namespace tool
