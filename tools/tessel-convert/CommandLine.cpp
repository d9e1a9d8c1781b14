#include "CommandLine.h"

#include "Quoting.h"
#include "Suggestion.h"

namespace tool {
namespace {

// Searches the options of all commands, so that the caller can tell an option of another command
// from an unknown one.
const OptionSpec* findLong(const std::string& name) {
    for (const OptionSpec& option : optionTable()) {
        if (name == option.longName) {
            return &option;
        }
    }
    return nullptr;
}

// Unlike the long lookup, this one sees only options the command takes, so a letter may stand for
// different options in different commands.
const OptionSpec* findShort(char name, const CommandSpec& command) {
    for (const OptionSpec& option : optionTable()) {
        if (option.shortName == name && (option.commands & command.bit) != 0) {
            return &option;
        }
    }
    return nullptr;
}

std::vector<std::string> longNamesOf(const CommandSpec& command) {
    std::vector<std::string> names;
    for (const OptionSpec& option : optionTable()) {
        if ((option.commands & command.bit) != 0) {
            names.emplace_back(option.longName);
        }
    }
    return names;
}

std::string commandsTaking(const OptionSpec& option) {
    std::string names;
    for (const CommandSpec& command : commandTable()) {
        if ((option.commands & command.bit) != 0) {
            names += (names.empty() ? "" : " and ") + std::string(command.name);
        }
    }
    return names;
}

std::optional<std::string> apply(const OptionSpec& option, const std::string& value, CommandLine& out) {
    const std::string name = option.longName;
    if (name == "--args") {
        if (out.argsFile) {
            return "--args given twice";
        }
        out.argsFile = value;
    } else if (name == "--set") {
        out.assignments.push_back(value);
    } else if (name == "--force") {
        out.force = true;
    } else if (name == "--keep-partial") {
        out.keepPartial = true;
    } else if (name == "--quiet") {
        out.quiet = true;
    } else if (name == "--help") {
        out.help = true;
    } else if (name == "--progress") {
        if (value == "auto") {
            out.progress = ProgressMode::Automatic;
        } else if (value == "json") {
            out.progress = ProgressMode::Json;
        } else if (value == "none") {
            out.progress = ProgressMode::None;
        } else {
            return "--progress takes auto, json or none, not " + quoted(value) +
                   didYouMean(value, {option.choices.begin(), option.choices.end()});
        }
    }
    return std::nullopt;
}

// One argument that starts with "--"; `next` is where the following
// argument stands, moved on when it is this option's value.
std::optional<std::string> readLong(const CommandSpec& command, const std::vector<std::string>& args,
                                    std::size_t& next, CommandLine& out) {
    // The caller has already stepped past this argument, hence next - 1.
    const std::string& arg = args[next - 1];
    const std::size_t equals = arg.find('=');
    // Without a '=' the position is npos, and substr then returns the whole argument.
    const std::string name = arg.substr(0, equals);
    const OptionSpec* option = findLong(name);
    if (option == nullptr) {
        return "unknown option " + quoted(name) + didYouMean(name, longNamesOf(command));
    }
    if ((option->commands & command.bit) == 0) {
        return quoted(name) + " is an option of " + commandsTaking(*option) + ", not of " + command.name;
    }
    std::string value;
    // Testing for the '=' rather than for an empty value lets "--args=" pass an empty value on,
    // while "--force=" is still refused.
    if (equals != std::string::npos) {
        if (option->valueName == nullptr) {
            return name + " takes no value";
        }
        value = arg.substr(equals + 1);
    } else if (option->valueName != nullptr) {
        if (next >= args.size()) {
            return name + " needs a value (" + option->valueName + ")";
        }
        // The next argument is taken as it stands, even if it begins with a dash.
        value = args[next++];
    }
    return apply(*option, value, out);
}

// One argument of short options, "-f" or "-fq".
std::optional<std::string> readShort(const CommandSpec& command, const std::vector<std::string>& args,
                                     std::size_t& next, CommandLine& out) {
    const std::string& arg = args[next - 1];
    // Each letter is applied in turn: "-fq" sets force, then quiet. When a later letter fails, the
    // earlier ones have already been applied.
    for (std::size_t at = 1; at < arg.size(); ++at) {
        const OptionSpec* option = findShort(arg[at], command);
        if (option == nullptr) {
            // The letter is not one of this command's, so all options are searched to see whether
            // another command has it.
            for (const OptionSpec& other : optionTable()) {
                if (other.shortName == arg[at]) {
                    return quoted(std::string("-") + arg[at]) + " is an option of " + commandsTaking(other) +
                           ", not of " + command.name;
                }
            }
            std::string problem = "unknown option " + quoted(std::string("-") + arg[at]);
            if (arg.size() > 2) {
                // "-force" is more likely a long option with a dash missing.
                problem += " in " + quoted(arg) + didYouMean("-" + arg, longNamesOf(command));
            }
            return problem;
        }
        std::string value;
        // A valued option ends the group: the rest of the argument is its value, or the next
        // argument if nothing follows the letter.
        if (option->valueName != nullptr) {
            if (at + 1 < arg.size()) {
                value = arg.substr(at + 1);
            } else if (next < args.size()) {
                value = args[next++];
            } else {
                return std::string("-") + arg[at] + " needs a value (" + option->valueName + ")";
            }
            // Ends the loop, so that the letters of the value are not read as further options.
            at = arg.size();
        }
        if (std::optional<std::string> problem = apply(*option, value, out)) {
            return problem;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parseCommandLine(const CommandSpec& command, const std::vector<std::string>& args,
                                            CommandLine& out) {
    bool optionsEnded = false;
    std::size_t next = 0;
    while (next < args.size()) {
        const std::string& arg = args[next++];
        // A lone "-" and an empty string are too short to be options and count as operands, as
        // does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> problem =
            arg[1] == '-' ? readLong(command, args, next, out) : readShort(command, args, next, out);
        if (problem) {
            return problem;
        }
    }
    // Checked after the loop, so the conflict is found whichever option came first, and only the
    // final --progress value counts.
    if (out.quiet && out.progress == ProgressMode::Json) {
        return "--quiet and --progress=json exclude each other";
    }
    // Quiet overrides the remaining modes, so later code can go by the progress mode alone to
    // decide whether progress is shown.
    if (out.quiet) {
        out.progress = ProgressMode::None;
    }
    return std::nullopt;
}

}  // namespace tool
