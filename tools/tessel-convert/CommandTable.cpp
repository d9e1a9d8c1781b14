#include "CommandTable.h"

// How a person stops the tool, as the platform names it.
#if defined(_WIN32)
#define TESSEL_CONVERT_STOPPED_BY "Ctrl-C, Ctrl-Break or closing the console"
#else
#define TESSEL_CONVERT_STOPPED_BY "Ctrl-C (SIGINT), SIGTERM or SIGHUP"
#endif

namespace tool {

const std::vector<CommandSpec>& commandTable() {
    static const std::vector<CommandSpec> commands{
        {"convert",
         kConvertCommand,
         {{"INPUT", "input", ValueKind::File, false}, {"OUTPUT", "output", ValueKind::File, false}},
         "convert one file into another",
         {"Converts INPUT into OUTPUT on a task of the library and shows its progress until it ends. "
          "The library gets the default argument document with the members of an --args file over the "
          "defaults and each --set over those.",
          TESSEL_CONVERT_STOPPED_BY " cancels the conversion; OUTPUT then holds what it held before (nothing, "
          "or the file --force was to replace), and the partial data is removed unless --keep-partial. A "
          "signal that comes after the conversion ended changes nothing: the tool says so."}},
        {"unite",
         kUniteCommand,
         {{"FIRST", "first input", ValueKind::File, false},
          {"SECOND", "second input", ValueKind::File, false},
          {"OUTPUT", "output", ValueKind::File, false}},
         "unite two files into one",
         {"Unites FIRST and SECOND into OUTPUT. The library's call blocks until it is done; it runs on a "
          "thread of the tool's own while the tool shows the progress, a percent estimated from OUTPUT's "
          "growth against the sizes of FIRST and SECOND.",
          "Uniting cannot be stopped midway: " TESSEL_CONVERT_STOPPED_BY " ends the tool; OUTPUT then holds "
          "what it held before, and the partial data is removed unless --keep-partial."}},
        {"defaults",
         kDefaultsCommand,
         {},
         "print the default argument document",
         {"Prints the default argument document, the sixteen members with their defaults, as JSON on "
          "standard output: a start for an --args file (tessel-convert defaults > arguments.json)."}},
        {"help",
         kHelpCommand,
         {{"COMMAND", "command", ValueKind::Command, true}},
         "show the help of a command",
         {"Shows the page of COMMAND, or without one the whole help."}},
    };
    return commands;
}

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> options{
        {"--args", '\0', "FILE", ValueKind::File, {}, kConvertCommand,
         "take members of the argument document from a JSON file",
         "Takes members of the argument document from the JSON object in FILE: any of the sixteen, each "
         "an integer; the others keep their defaults. The file is checked member by member before the "
         "library is called; a name that is no member but close to one is refused as a misspelling, "
         "other names are left out, as the library ignores them."},
        {"--set", '\0', "Key=Value", ValueKind::Member, {}, kConvertCommand,
         "set one member of the argument document",
         "Sets one member of the argument document, over the defaults and the --args file; may be "
         "repeated, and a member given more than once takes its last value. Value is a decimal integer "
         "within signed 64 bits."},
        {"--force", 'f', nullptr, ValueKind::None, {}, kConvertCommand | kUniteCommand,
         "overwrite an existing output",
         "Overwrites an existing output: the result replaces it in one step once the command has "
         "succeeded, and a command that fails or is stopped leaves it as it was. A symbolic link at the "
         "name is replaced, not followed; an output that is no regular file (a FIFO, a device) is handed "
         "to the converter as it is."},
        {"--keep-partial", '\0', nullptr, ValueKind::None, {}, kConvertCommand | kUniteCommand,
         "keep the partial data of a command that fails",
         "When the command fails or is stopped, keeps what was written as OUTPUT.partial (or, when that "
         "name is taken, under the hidden name it was written to, which the message gives) instead of "
         "removing it. OUTPUT itself never holds partial data."},
        {"--quiet", 'q', nullptr, ValueKind::None, {}, kConvertCommand | kUniteCommand,
         "show errors only", "No progress and no closing line: errors only. Excludes --progress=json."},
        {"--progress", '\0', "MODE", ValueKind::Choice, {"auto", "json", "none"}, kConvertCommand | kUniteCommand,
         "how progress is shown",
         "auto (the default): on a terminal a bar that fits its width, with the percent, the bytes done "
         "and in all, the rate, the time elapsed and the time left (an estimate, marked ~, while "
         "uniting); elsewhere a 'progress: N%' line on standard error each time the whole percent "
         "changes (a conversion only). json: one JSON object per line on standard output each time the "
         "figures change (percent, elapsedSeconds, secondsLeft, bytesPerSecond, bytes, totalBytes; "
         "null where not known, and uniting has no percent), then a last one with the outcome (outcome, "
         "code, elapsedSeconds, outputBytes, outputComplete). none: no progress."},
        {"--help", 'h', nullptr, ValueKind::None, {}, kEveryCommand, "show the command's help",
         "Shows the command's page and exits."},
    };
    return options;
}

const std::vector<OptionSpec>& toolOptionTable() {
    static const std::vector<OptionSpec> options{
        {"--help", 'h', nullptr, ValueKind::None, {}, 0, "show the whole help", "Shows the whole help and exits."},
        {"--version", 'V', nullptr, ValueKind::None, {}, 0, "show the version",
         "Shows the tool's version and the paths of the library, the converter and the logging service it "
         "runs with, and exits. Where the library or the converter cannot be loaded it says which and where "
         "they were looked for; the help and the default document need neither."},
    };
    return options;
}

// Matches the whole name and its case, so an abbreviation such as "conv" gives nullptr. The result
// points into the static table and must not be freed.
const CommandSpec* findCommand(const std::string& name) {
    for (const CommandSpec& command : commandTable()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// The separator depends on the kind of value: only a Choice is joined with "=". The --set option
// is of kind Member, so its term is "--set Key=Value", where the "=" comes from the value name
// itself.
std::string optionTerm(const OptionSpec& option) {
    std::string term;
    if (option.shortName != '\0') {
        term = std::string("-") + option.shortName + ", ";
    }
    term += option.longName;
    if (option.valueName != nullptr) {
        term += (option.value == ValueKind::Choice ? "=" : " ");
        term += option.valueName;
    }
    return term;
}

// Operands come first, optional ones in brackets, then the options whose mask holds the command's
// bit. The help command gives "help [COMMAND]", and unite gives "unite FIRST SECOND OUTPUT [-f]
// [-q] [--progress=MODE]".
std::string usageOf(const CommandSpec& command) {
    std::string usage = command.name;
    for (const OperandSpec& operand : command.operands) {
        usage += operand.optional ? std::string(" [") + operand.name + "]" : std::string(" ") + operand.name;
    }
    for (const OptionSpec& option : optionTable()) {
        // Every command takes --help, so it is left out to keep the line short. The name is made a
        // std::string because comparing two char pointers would compare addresses, not text.
        if ((option.commands & command.bit) == 0 || std::string(option.longName) == "--help") {
            continue;
        }
        const std::string shortest = option.shortName != '\0' ? std::string("-") + option.shortName : option.longName;
        std::string part = shortest;
        if (option.valueName != nullptr) {
            part += (option.value == ValueKind::Choice ? "=" : " ");
            part += option.valueName;
        }
        usage += " [" + part + "]";
        // The dots mark an option that may be repeated; of the kinds of value, Member is the one
        // treated so.
        if (option.value == ValueKind::Member) {
            usage += "...";
        }
    }
    return usage;
}

// A command without operands gives an empty string, which is why checkOperands words that case on
// its own.
std::string operandList(const CommandSpec& command) {
    std::string list;
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
        if (i > 0) {
            // The last name is joined with "and", those between with a comma: three operands give
            // "FIRST, SECOND and OUTPUT".
            list += (i + 1 == command.operands.size()) ? " and " : ", ";
        }
        list += command.operands[i].name;
    }
    return list;
}

}  // namespace tool
