#include "Help.h"

#include "ArgumentDocument.h"
#include "Messages.h"
#include "ResultCodes.h"

#include "tessel-duvu/tessel-duvu.h"

#include <dlfcn.h>

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <string>

namespace tool {

namespace {

// One code and its meaning, the meaning wrapped within 80 columns.
void printCode(std::FILE* out, const std::string& code, const std::string& text) {
    constexpr std::size_t kIndent = 10, kWidth = 80;
    std::string line = "  " + code;
    line.resize(kIndent - 1, ' ');
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.size();
        if (kIndent + (end - at) > kWidth) {
            end = text.rfind(' ', at + (kWidth - kIndent));
            if (end == std::string::npos || end <= at) {
                end = text.find(' ', at);
                end = end == std::string::npos ? text.size() : end;
            }
        }
        std::fprintf(out, "%s %s\n", line.c_str(), text.substr(at, end - at).c_str());
        line.assign(kIndent - 1, ' ');
        at = end < text.size() ? end + 1 : end;
    }
}

// The codes of one call with what each means, "other" last where the call
// gives codes of its own beyond them.
void printCodes(std::FILE* out, const char* heading, tessel_result_of of) {
    const CodeTable& table = codeTable(of);
    if (of == TESSEL_RESULT_OF_TASK) {
        std::fprintf(out, "%s\n", heading);
    } else {
        std::fprintf(out, "%s (%s)\n", heading, table.call);
    }
    for (const CodeText& entry : table.codes) {
        if (of == TESSEL_RESULT_OF_TASK && entry.code == TESSEL_OK) {
            continue;  // a task that did not fail is not reported as failed
        }
        printCode(out, std::to_string(entry.code), entry.text);
    }
    if (table.otherwise != nullptr) {
        printCode(out, "other", table.otherwise);
    }
}

}  // namespace

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage:\n"
                 "  %s convert SRC DST [--args FILE | --set Key=Value ...] [-f] [-q] [--progress=MODE]\n"
                 "  %s unite FIRST SECOND OUT [-f] [-q] [--progress=MODE]\n"
                 "  %s --help | --version\n"
                 "\n"
                 "Commands\n"
                 "  convert   Converts SRC into DST on a task of the library and shows its\n"
                 "            progress until it ends. Ctrl-C (SIGINT) or SIGTERM cancels the\n"
                 "            conversion; DST is then left behind incomplete.\n"
                 "  unite     Unites FIRST and SECOND into OUT; on a terminal it shows the time\n"
                 "            elapsed and OUT's size so far. Uniting cannot be stopped midway:\n"
                 "            SIGINT or SIGTERM ends the tool and leaves OUT incomplete.\n"
                 "\n"
                 "Before starting, the tool checks that each input is a readable regular\n"
                 "file and that the output's folder exists and is writable, and refuses\n"
                 "an output that is a directory, is one of the inputs or already exists.\n"
                 "\n"
                 "Options\n"
                 "  --args FILE      (convert) Sends the JSON text in FILE as the argument\n"
                 "                   document, after checking each member.\n"
                 "  --set Key=Value  (convert) Overrides one member of the default argument\n"
                 "                   document; may be repeated. Value is a decimal integer.\n"
                 "                   --args and --set exclude each other.\n"
                 "  -f, --force      Overwrites an existing output.\n"
                 "  -q, --quiet      No progress and no closing line; errors only.\n"
                 "  --progress=MODE  auto (default): on a terminal a bar (percent, rate,\n"
                 "                   time left), else a 'progress: N%%' line on standard\n"
                 "                   error each time the whole percent changes;\n"
                 "                   json: one JSON object per line on standard output\n"
                 "                   each time the figures change (percent, elapsedSeconds,\n"
                 "                   secondsLeft, bytesPerSecond, bytes), then a last one with\n"
                 "                   the outcome (outcome, code, elapsedSeconds, outputBytes,\n"
                 "                   outputComplete); none: no progress.\n"
                 "  A valued option takes its value as --name=value or as the next argument.\n"
                 "  Progress and messages go to standard error; standard output carries\n"
                 "  only the JSON lines, --help and --version.\n"
                 "\n"
                 "Argument document members (all sixteen are required integers)\n",
                 kProgram, kProgram, kProgram);
    for (const Member& member : kMembers) {
        std::fprintf(out, "  %-21s default %-8" PRId64 " %s\n", member.name, member.defaultValue,
                     member.meaning);
    }
    std::fprintf(out, "\n");
    printCodes(out, "Result codes of starting a conversion", TESSEL_RESULT_OF_CONV_RAW);
    printCodes(out, "Error codes of a conversion task, printed when it fails", TESSEL_RESULT_OF_TASK);
    printCodes(out, "Result codes of unite", TESSEL_RESULT_OF_UNITE_STREAMS);
    std::fprintf(out,
                 "\n"
                 "Exit status\n"
                 "  0 success; 1 the library reported a failure (its code is printed);\n"
                 "  2 a usage error or a file the tool refused before starting;\n"
                 "  130 stopped by SIGINT, 143 stopped by SIGTERM.\n"
                 "\n"
                 "Logging\n"
                 "  The library logs through the logging service. With the stand-in\n"
                 "  logger, messages go to standard error and PLINTH_LOG_LEVEL sets the\n"
                 "  level (default 3): 3 shows failures, 6 also traces (uniting traces its\n"
                 "  start and end), 0 silences it:\n"
                 "    PLINTH_LOG_LEVEL=6 %s unite first.bin second.bin both.bin\n",
                 kProgram);
}

void printVersion(std::FILE* out) {
    std::fprintf(out, "%s %s\n", kProgram, TESSEL_CONVERT_VERSION);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tessel_conv_raw), &info) != 0 && info.dli_fname != nullptr) {
        char resolved[PATH_MAX];
        const char* path = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
        std::fprintf(out, "library: %s\n", path);
    } else {
        std::fprintf(out, "library: not known\n");
    }
}

}  // namespace tool
