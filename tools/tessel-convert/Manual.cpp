#include "Manual.h"

#include "ArgumentDocument.h"
#include "Messages.h"
#include "ResultCodes.h"

#include "tessel-duvu/tessel-duvu.h"

#include <string>

namespace tool {
namespace {

Block heading(std::string text) { return {Block::Kind::Heading, "", std::move(text)}; }
Block paragraph(std::string text) { return {Block::Kind::Paragraph, "", std::move(text)}; }
Block item(std::string term, std::string text) { return {Block::Kind::Item, std::move(term), std::move(text)}; }
Block example(std::string text) { return {Block::Kind::Example, "", std::move(text)}; }

// `more` must not be `page` itself, as a vector cannot insert a range of its own elements.
void append(Page& page, const Page& more) { page.insert(page.end(), more.begin(), more.end()); }

// Makes one text of a command's paragraphs, because an item holds a single text: "A." and "B."
// become "A. B.", and an empty list gives an empty text.
std::string joined(const std::vector<const char*>& paragraphs) {
    std::string text;
    for (const char* part : paragraphs) {
        text += (text.empty() ? "" : " ") + std::string(part);
    }
    return text;
}

std::string program(const std::string& rest) { return std::string(kProgram) + " " + rest; }

// "(convert)" or "(convert, unite)" before an option that not every command takes.
std::string takenBy(const OptionSpec& option) {
    // Masking with kEveryCommand leaves only the commands' bits to compare; all of them must be
    // set for the option to go without a tag.
    if ((option.commands & kEveryCommand) == kEveryCommand) {
        return "";
    }
    std::string names;
    for (const CommandSpec& command : commandTable()) {
        if ((option.commands & command.bit) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(command.name);
        }
    }
    // The space at the end separates the tag from the help text that optionItems puts right after
    // it.
    return "(" + names + ") ";
}

// The options of `commands`; in the whole manual (`tagged`), each with the
// commands that take it, and the tool's own --help standing for the
// commands' one.
Page optionItems(unsigned commands, bool tagged) {
    // `commands` is a set of command bits, and an option is listed when it shares at least one
    // with it. wholeManual passes all the bits, commandManual a single one.
    Page page;
    for (const OptionSpec& option : optionTable()) {
        const bool everyCommands = (option.commands & kEveryCommand) == kEveryCommand;
        if ((option.commands & commands) != 0 && !(tagged && everyCommands)) {
            // An option with only convert's bit reads "(convert) " and its help in the whole
            // manual, and just its help on convert's own page.
            page.push_back(item(optionTerm(option), (tagged ? takenBy(option) : "") + option.help));
        }
    }
    return page;
}

// The paragraph states the number of members and the order in which values override each other in
// words, so both need a look when kMembers or that order changes. The items below follow the table
// by themselves.
Page argumentDocument() {
    Page page{heading("Argument document"),
              paragraph("The library takes a JSON object of sixteen integer members. The tool sends the "
                        "defaults below, with the members of an --args file over them and each --set over "
                        "those, in that order: a member given more than once takes the last value. " +
                        program("defaults") + " prints the default document.")};
    for (const Member& member : kMembers) {
        page.push_back(item(member.name, "default " + std::to_string(member.defaultValue) + "; " + member.meaning));
    }
    return page;
}

// The codes of one call with what each means, from the contract's table,
// "other" last where the call gives codes of its own beyond them.
Page codes(const std::string& title, tessel_result_of of) {
    // The table belongs to codeTable and is only referred to here; the page gets its own copies of
    // the texts.
    const CodeTable& table = codeTable(of);
    // A task's codes are not the return value of one call, so its heading goes without the call's
    // name that the others carry in parentheses.
    const bool task = of == TESSEL_RESULT_OF_TASK;
    Page page{heading(task ? title : title + " (" + table.call + ")")};
    for (const CodeText& entry : table.codes) {
        // Success is left out for tasks only; in the tables of the calls TESSEL_OK stays listed if
        // it is there.
        if (task && entry.code == TESSEL_OK) {
            continue;  // a task that did not fail is not reported as failed
        }
        page.push_back(item(std::to_string(entry.code), entry.text));
    }
    // A null `otherwise` means that the table has no text for further codes, so no "other" item is
    // added.
    if (table.otherwise != nullptr) {
        page.push_back(item("other", table.otherwise));
    }
    return page;
}

// Starting a conversion and running it fail with codes from two different tables, so each gets a
// section of its own, in the order in which a user meets them.
Page conversionCodes() {
    Page page = codes("Result codes of starting a conversion", TESSEL_RESULT_OF_CONV_RAW);
    append(page, codes("Error codes of a conversion task, printed when it fails", TESSEL_RESULT_OF_TASK));
    return page;
}

Page unitingCodes() {
    return codes("Result codes of unite", TESSEL_RESULT_OF_UNITE_STREAMS);
}

Page checks() {
    return {heading("Checks before starting"),
            paragraph("Before the library is called, the tool checks that each input is a readable regular "
                      "file and that the output's folder exists and is writable, and refuses an output that "
                      "is a directory, is one of the inputs (also through a link) or already exists (unless "
                      "--force). Files are named by path: '-' is refused, as no command reads standard input "
                      "or writes its output to standard output."),
            paragraph("Without --force the tool then claims the output's name itself, creating it empty in "
                      "one step that follows no link, so that a second run into the same new output, or a "
                      "link planted at its name, is refused as an existing output."),
            paragraph("The converter writes a file of the tool's own beside the output, under a hidden name "
                      "(.OUTPUT.XXXXXX.tessel-part). Only a command that succeeded renames it onto OUTPUT, in "
                      "one step, so that OUTPUT holds the whole result or what it held before, never a part: "
                      "with --force the old file stays whole until the result replaces it (a link is "
                      "replaced, not followed), and without --force the result takes the place of the claim "
                      "only while the claim is still there; an output removed or replaced during the job "
                      "fails the command, saying so. A command that fails or is stopped removes its hidden "
                      "file and its claim; --keep-partial keeps the partial data as OUTPUT.partial instead. "
                      "After a crash, OUTPUT holds what it held before, or the empty claim, and the hidden "
                      "file may be left beside it."),
            paragraph("The tool opens /dev/null onto any of the descriptors 0, 1 and 2 that it was started "
                      "with closed, before it opens anything else.")};
}

Page streams() {
    return {heading("Where output goes"),
            paragraph("Progress, the closing line and every message go to standard error; standard output "
                      "carries only the JSON lines of --progress=json, the help, the version and the default "
                      "document. Messages quote file names as ls does, with any control character escaped "
                      "($'\\033'), so that a name cannot drive the terminal.")};
}

Page exitStatus() {
    return {heading("Exit status"),
            item("0", "success"),
            item("1", "the library reported a failure (its code is printed), the library or the converter "
                      "could not be loaded, the output went missing, or standard output could not be written"),
            item("2", "a usage error, or a file the tool refused before starting"),
#if defined(_WIN32)
            item("130, 149, 143", "stopped by Ctrl-C, Ctrl-Break or closing the console"),
#else
            item("129, 130, 143", "stopped by SIGHUP, SIGINT or SIGTERM"),
#endif
            item("141", "standard output was closed while a command wrote JSON lines to it (the reader of "
                        "--progress=json went away): a conversion is cancelled, uniting ends")};
}

Page logging() {
    return {heading("Logging"),
            paragraph("The library logs through the logging service. With the stand-in logger, messages go "
                      "to standard error and PLINTH_LOG_LEVEL sets the level (default 3): 3 shows failures, "
                      "6 also traces (uniting traces its start and end), 0 silences it:"),
            example("PLINTH_LOG_LEVEL=6 " + program("unite first.bin second.bin both.bin"))};
}

Page examples() {
    return {heading("Examples"),
            example(program("convert in.bin out.bin --set VideoWidth=1920 --set ConvPriority=2")),
            example(program("defaults > arguments.json")),
            example(program("convert in.bin out.bin --args arguments.json --progress=json")),
            example(program("unite first.bin second.bin both.bin -f"))};
}

}  // namespace

// The order of the calls is the order of the sections in the output. A block belongs to the
// heading last pushed before it, so a new item or paragraph must go in before the next heading.
Page wholeManual() {
    Page page{heading("Usage")};
    for (const CommandSpec& command : commandTable()) {
        page.push_back(example(program(usageOf(command))));
    }
    page.push_back(example(program("-h | --help | -V | --version")));
    page.push_back(paragraph(std::string(kProgram) + " converts a file into another and unites two files into "
                             "one with the converter that libtessel-duvu drives, showing the progress."));
    page.push_back(heading("Commands"));
    for (const CommandSpec& command : commandTable()) {
        page.push_back(item(command.name, joined(command.description)));
    }
    page.push_back(heading("Options"));
    // The tool's own options come first and untagged, under the same heading as the commands'
    // options appended after them.
    for (const OptionSpec& option : toolOptionTable()) {
        page.push_back(item(optionTerm(option), option.help));
    }
    // Tagged, so an option that every command takes is skipped here; the paragraph that follows
    // mentions -h for all of them.
    append(page, optionItems(kEveryCommand, true));
    page.push_back(paragraph("Every command takes -h (--help) for its page. A valued option takes its value as "
                             "--name=value or as the next argument; short flags combine (-fq); -- ends the "
                             "options."));
    append(page, argumentDocument());
    append(page, checks());
    append(page, streams());
    append(page, conversionCodes());
    append(page, unitingCodes());
    append(page, exitStatus());
    append(page, logging());
    append(page, examples());
    return page;
}

// Unlike the whole manual, this keeps the description's paragraphs apart and lists options without
// tags, including those that every command takes.
Page commandManual(const CommandSpec& command) {
    Page page{heading("Usage"), example(program(usageOf(command)))};
    for (const char* text : command.description) {
        page.push_back(paragraph(text));
    }
    page.push_back(heading("Options"));
    append(page, optionItems(command.bit, false));
    // Only convert and unite go on to the checks, their result codes and the exit status; the
    // argument document is for convert alone. Any other command's page ends after its options, and
    // so would a new command's until it gets a case here.
    switch (command.bit) {
        case kConvertCommand:
            append(page, argumentDocument());
            append(page, checks());
            append(page, conversionCodes());
            append(page, exitStatus());
            break;
        case kUniteCommand:
            append(page, checks());
            append(page, unitingCodes());
            append(page, exitStatus());
            break;
        default: break;
    }
    return page;
}

}  // namespace tool
