/*
 * Turns the arguments after a command's name into a filled CommandLine, or into an exit status
 * when the command ends here. Parsing comes first, then --help, then the operand check, so help is
 * answered even when operands are missing. The operand check reads the command's row in the table
 * and yields only a text, which readCommandLine passes on as a usage error.
 */
#include "Commands.h"
#include "Help.h"
#include "Messages.h"

#include <cstdio>

namespace tool {
namespace {

// Takes the first `required` operands of the row as the required ones, so in the table an optional
// operand has to come after them.
std::optional<std::string> checkOperands(const CommandSpec& command, const std::vector<std::string>& given) {
    const std::vector<OperandSpec>& operands = command.operands;
    std::size_t required = 0;
    for (const OperandSpec& operand : operands) {
        required += operand.optional ? 0 : 1;
    }
    if (given.size() > operands.size()) {
        const std::string extra = quoted(given[operands.size()]);
        if (operands.empty()) {
            return "extra operand " + extra + ": " + command.name + " takes none";
        }
        return "extra operand " + extra + ": " + command.name + " takes " + operandList(command) + " only";
    }
    if (given.size() < required) {
        std::string missing;
        // With nothing given to unite, i runs from 0 to 2 and the text becomes "FIRST, SECOND and
        // OUTPUT", followed by "are missing".
        for (std::size_t i = given.size(); i < required; ++i) {
            missing += (missing.empty() ? "" : (i + 1 == required ? " and " : ", ")) + std::string(operands[i].name);
        }
        return std::string(command.name) + " needs " + operandList(command) + ": " + missing +
               (required - given.size() > 1 ? " are" : " is") + " missing";
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "-" && operands[i].value == ValueKind::File) {
            const bool output = std::string(operands[i].role) == "output";
            return "the " + std::string(operands[i].role) + " cannot be '-': " + kProgram +
                   (output ? " writes no output to standard output" : " reads no standard input") +
                   ", the library " + (output ? "writes" : "reads") +
                   " files by name (for a file called '-', write ./-)";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> readCommandLine(const char* name, const std::vector<std::string>& args, CommandLine& line) {
    // The name must be in the command table, as findCommand gives nullptr for any other.
    const CommandSpec& command = *findCommand(name);
    if (std::optional<std::string> problem = parseCommandLine(command, args, line)) {
        return usageError(*problem, name);
    }
    if (line.help) {
        printCommandHelp(stdout, command);
        return 0;
    }
    if (std::optional<std::string> problem = checkOperands(command, line.positional)) {
        return usageError(*problem, name);
    }
    return std::nullopt;
}

}  // namespace tool
