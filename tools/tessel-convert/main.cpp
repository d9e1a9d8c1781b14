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

#if defined(_WIN32)
#include "WindowsConsole.h"
#endif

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

int guardedRun(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: internal error: %s\n", tool::kProgram, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: internal error\n", tool::kProgram);
    }
    return tool::kExitFailed;
}

}  // namespace

#if defined(_WIN32)
// Windows gives the command line in UTF-16; the tool works in UTF-8.
int wmain(int argc, wchar_t** wideArgv) {
    tool::prepareConsole();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        std::optional<std::string> arg = tool::utf8FromWide(wideArgv[i]);
        if (!arg) {
            std::fprintf(stderr, "%s: argument %d holds a lone surrogate, which no name can hold here\n",
                         tool::kProgram, i);
            return tool::kExitUsage;
        }
        args.push_back(std::move(*arg));
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return guardedRun(argc, argv.data());
}
#else
int main(int argc, char** argv) { return guardedRun(argc, argv); }
#endif
