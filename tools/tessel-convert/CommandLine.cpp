#include "CommandLine.h"

#include <algorithm>
#include <array>

namespace tool {
namespace {

struct OptionSpec {
    const char* longName;
    const char* shortName;  // nullptr when there is none
    bool takesValue;
    bool documentOnly;
};

constexpr std::array<OptionSpec, 6> kOptions{{
    {"--args", nullptr, true, true},
    {"--set", nullptr, true, true},
    {"--force", "-f", false, false},
    {"--quiet", "-q", false, false},
    {"--progress", nullptr, true, false},
    {"--help", "-h", false, false},
}};

const OptionSpec* findOption(const std::string& name) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& spec) {
        return name == spec.longName || (spec.shortName != nullptr && name == spec.shortName);
    });
    return found == kOptions.end() ? nullptr : &*found;
}

std::optional<std::string> apply(const OptionSpec& spec, const std::string& value, CommandLine& out) {
    const std::string name = spec.longName;
    if (name == "--args") {
        if (out.argsFile) {
            return "--args given twice";
        }
        out.argsFile = value;
    } else if (name == "--set") {
        out.assignments.push_back(value);
    } else if (name == "--force") {
        out.force = true;
    } else if (name == "--quiet") {
        out.quiet = true;
    } else if (name == "--help") {
        out.help = true;
    } else {  // --progress
        if (value == "auto") {
            out.progress = ProgressMode::Automatic;
        } else if (value == "json") {
            out.progress = ProgressMode::Json;
        } else if (value == "none") {
            out.progress = ProgressMode::None;
        } else {
            return "--progress takes auto, json or none, not '" + value + "'";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parseCommandLine(const std::vector<std::string>& args, bool documentOptions,
                                            CommandLine& out) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr || (spec->documentOnly && !documentOptions)) {
            return "unknown option '" + name + "'";
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!spec->takesValue) {
                return name + " takes no value";
            }
            value = arg.substr(equals + 1);
        } else if (spec->takesValue) {
            if (i + 1 >= args.size()) {
                return name + " needs a value";
            }
            value = args[++i];
        }
        if (std::optional<std::string> problem = apply(*spec, value, out)) {
            return problem;
        }
    }
    if (out.quiet && out.progress == ProgressMode::Json) {
        return "--quiet and --progress=json exclude each other";
    }
    if (out.argsFile && !out.assignments.empty()) {
        return "--args and --set exclude each other";
    }
    if (out.quiet) {
        out.progress = ProgressMode::None;
    }
    return std::nullopt;
}

}  // namespace tool
