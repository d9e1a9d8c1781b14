// The tool's commands and options: the one table that the parser, the help
// pages, the manual page and the shell completions are all made from.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Which commands an option belongs to.
enum CommandSet : unsigned {
    kConvertCommand = 1u << 0,
    kUniteCommand = 1u << 1,
    kDefaultsCommand = 1u << 2,
    kHelpCommand = 1u << 3,
    kEveryCommand = kConvertCommand | kUniteCommand | kDefaultsCommand | kHelpCommand,
};

// What an option's value or an operand is, for the completions.
enum class ValueKind { None, File, Member, Choice, Command };

struct OptionSpec {
    const char* longName;    // "--args"
    char shortName;          // 'f', or '\0' when there is none
    const char* valueName;   // "FILE"; nullptr for a flag
    ValueKind value;
    std::vector<const char*> choices;  // the values a Choice option takes
    unsigned commands;       // the CommandSet bits of the commands that take it
    const char* summary;     // a phrase, for the completions
    const char* help;        // a paragraph, for the help and the manual page
};

struct OperandSpec {
    const char* name;  // "INPUT"
    const char* role;  // "input": how messages name it
    ValueKind value;   // File or Command
    bool optional;
};

struct CommandSpec {
    const char* name;  // "convert"
    CommandSet bit;
    std::vector<OperandSpec> operands;
    const char* summary;                    // a phrase, for the completions and the command list
    std::vector<const char*> description;  // paragraphs
};

const std::vector<CommandSpec>& commandTable();
const std::vector<OptionSpec>& optionTable();

// The options of the tool itself, before a command: --help and --version.
const std::vector<OptionSpec>& toolOptionTable();

const CommandSpec* findCommand(const std::string& name);

// The option as a help page names it: "-f, --force", "--args FILE",
// "--progress=MODE".
std::string optionTerm(const OptionSpec& option);

// "convert INPUT OUTPUT [--args FILE] [--set Key=Value]... [-f] [-q] [--progress=MODE]"
std::string usageOf(const CommandSpec& command);

// The operands as a sentence names them: "INPUT and OUTPUT".
std::string operandList(const CommandSpec& command);

}  // namespace tool
