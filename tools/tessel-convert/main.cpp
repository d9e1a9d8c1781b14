// tessel-convert: a command-line host of libtessel-duvu.
//
// Uses the library only through the six entry points of its public header:
//   tessel-convert convert SRC DST [--args FILE | --set Key=Value ...]
//   tessel-convert unite FIRST SECOND OUT
// Run `tessel-convert --help` for the whole story.
#include "Commands.h"
#include "Help.h"
#include "Messages.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int run(int argc, char** argv) {
    using namespace tool;
    if (argc < 2) {
        return usageError("a command is needed: convert or unite");
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        printHelp(stdout);
        return 0;
    }
    if (command == "--version") {
        printVersion(stdout);
        return 0;
    }
    if (command == "convert") {
        return runConvert(args);
    }
    if (command == "unite") {
        return runUnite(args);
    }
    return usageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: internal error: %s\n", tool::kProgram, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: internal error\n", tool::kProgram);
    }
    return tool::kExitFailed;
}
