// tessel-convert: a command-line host of libtessel-duvu.
//
// Uses the library only through the six entry points of its public header:
//   tessel-convert convert INPUT OUTPUT [--args FILE] [--set Key=Value]...
//   tessel-convert unite FIRST SECOND OUTPUT
//   tessel-convert defaults
//   tessel-convert help [COMMAND]
// Run `tessel-convert --help` for the whole story.
#include "Commands.h"
#include "Help.h"
#include "Messages.h"
#include "StandardDescriptors.h"
#include "Suggestion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "WindowsConsole.h"
#endif

namespace {

using namespace tool;

struct Entry {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

// Every command of the table, and the hidden one the build calls.
const Entry kEntries[] = {
    {"convert", runConvert}, {"unite", runUnite},          {"defaults", runDefaults},
    {"help", runHelp},       {"__generate", runGenerate},
};

std::vector<std::string> names(const std::vector<OptionSpec>& options) {
    std::vector<std::string> out;
    for (const OptionSpec& option : options) {
        out.emplace_back(option.longName);
    }
    return out;
}

std::vector<std::string> commandNames() {
    std::vector<std::string> out;
    for (const CommandSpec& command : commandTable()) {
        out.emplace_back(command.name);
    }
    return out;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        const std::vector<std::string> commands = commandNames();
        std::string list;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i];
        }
        return usageError("a command is needed: " + list);
    }
    const std::string first = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (first == "--help" || first == "-h") {
        return runHelp(args);  // `--help convert` shows convert's page
    }
    if (first == "--version" || first == "-V") {
        if (!args.empty()) {
            return usageError("extra operand " + quoted(args[0]) + ": " + first + " takes none");
        }
        printVersion(stdout);
        return 0;
    }
    for (const Entry& entry : kEntries) {
        if (first == entry.name) {
            return entry.run(args);
        }
    }
    if (first.size() > 1 && first[0] == '-') {
        return usageError("unknown option " + quoted(first) + didYouMean(first, names(toolOptionTable())) +
                          " (a command's options come after the command)");
    }
    return usageError("unknown command " + quoted(first) + didYouMean(first, commandNames()));
}

// What a command printed to standard output reached it, or the status says
// why not (a full device; a closed pipe when SIGPIPE is ignored).
int flushed(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        if (status == 0) {
            tell(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
            return kExitFailed;
        }
    }
    return status;
}

int guardedRun(int argc, char** argv) {
    try {
        return flushed(run(argc, argv));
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
int main(int argc, char** argv) {
    tool::openClosedStandardDescriptors();
    return guardedRun(argc, argv);
}
#endif
