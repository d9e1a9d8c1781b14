#include "Help.h"

#include "ArgumentDocument.h"
#include "LoadedLibraries.h"
#include "Messages.h"

#include "tessel-duvu/tessel-duvu.h"

#include <dlfcn.h>

#include <cinttypes>
#include <climits>
#include <cstdlib>

namespace tool {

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
    std::fprintf(out,
                 "\n"
                 "Result codes of starting a conversion (tessel_conv_raw)\n"
                 "  0       started\n"
                 "  100001  invalid argument: a member missing or not an integer\n"
                 "  100006  arguments not JSON, no converter factory, or no task started\n"
                 "Error codes of a conversion task, printed when it fails\n"
                 "  -7      the converter delivered no transcoder\n"
                 "  -9      the converter failed without giving a code\n"
                 "  other   the converter's own failure code\n"
                 "Result codes of unite (tessel_uniteStreams)\n"
                 "  0       united\n"
                 "  100001  a null path\n"
                 "  -7      no converter factory or transcoder could be had\n"
                 "  -8      the converter refused to write the output\n"
                 "  -9      the converter failed while writing\n"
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
    printLoadedLibraries(out);
}

}  // namespace tool
