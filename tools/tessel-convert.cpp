// tessel-convert: a command-line host of libtessel-duvu.
//
// Uses the library only through the six entry points of its public header:
//   tessel-convert convert SRC DST [--args FILE | --set Key=Value ...]
//   tessel-convert unite FIRST SECOND OUT
// Run `tessel-convert --help` for the whole story.
#include "tessel-duvu/tessel-duvu.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgram = "tessel-convert";

// Exit statuses besides 0 and the 128 + signal of a cancelled conversion.
constexpr int kExitFailed = 1;
// Also returned for an unreadable --args file and for a path that is not UTF-8. All these are
// found before the library is called, so status 2 means that no work was begun.
constexpr int kExitUsage = 2;

// Set by the signal handler, read by the polling loop: the number of the
// first SIGINT or SIGTERM received, 0 while none was.
volatile std::sig_atomic_t gSignal = 0;

// Does no more than test and set a sig_atomic_t, because stdio and most library calls are not
// allowed in a signal handler. Closing the task and printing the message are left to runConvert,
// which looks at gSignal between queries.
extern "C" void onSignal(int signalNumber) {
    if (gSignal == 0) {
        gSignal = signalNumber;
    }
}

// ---------------------------------------------------------------------------
// The argument document

struct Member {
    // Compared byte for byte with the key given to --set, so case matters. It is also written into
    // the JSON between quotes without escaping, so it must not contain a quote or a backslash.
    const char* name;
    int64_t defaultValue;
    const char* meaning;
};

// All sixteen members, in the order the library checks them, with defaults
// that make a plain copy with the stand-in converter.
constexpr std::array<Member, 16> kMembers{{
    {"AudioBitrate", 128000, "audio bit rate, bits per second"},
    {"AudioChannels", 2, "audio channel count"},
    {"AudioFormat", 1, "audio format code"},
    {"AudioSampleRate", 48000, "audio sample rate, Hz"},
    {"AudioIndex", 0, "index of the audio stream"},
    {"AudioId", 0, "id of the audio stream"},
    {"Container", 1, "container format code"},
    {"VideoCodec", 1, "video codec code"},
    {"VideoBitrate", 2000000, "video bit rate, bits per second"},
    {"VideoFrameRate", 25, "video frames per second"},
    {"VideoHeight", 720, "video height, pixels"},
    {"VideoWidth", 1280, "video width, pixels"},
    {"VideoIndex", 0, "index of the video stream"},
    {"VideoId", 0, "id of the video stream"},
    {"ConvPriority", 1, "conversion priority"},
    {"AcceleratorActivated", 0, "1 turns hardware acceleration on"},
}};

// A JSON integer: an optional minus sign and decimal digits, within 64 bits.
std::optional<int64_t> parseInteger(const std::string& text) {
    // Steps over the sign, so that both an empty text and a lone "-" have no digits left and are
    // refused.
    std::size_t digitsAt = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (text.size() == digitsAt) {
        return std::nullopt;
    }
    // Checked before strtoll, which would itself accept leading blanks and a plus sign. Leading
    // zeros do pass: "007" gives 7, and the document is later written from the number, not from
    // this text.
    for (std::size_t i = digitsAt; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look too large.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // For 9223372036854775808 strtoll returns the largest value, which is valid in itself; only
    // errno shows that the input did not fit.
    if (errno == ERANGE || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

// Holds one value for each entry of kMembers, matched by index. The constructor fills in the
// defaults, set() replaces single values and json() writes them all, so a member the user did not
// name is still sent.
class ArgumentDocument {
public:
    ArgumentDocument() {
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            values[i] = kMembers[i].defaultValue;
        }
    }

    // Applies one "Key=Value"; on failure returns the message to show.
    std::optional<std::string> set(const std::string& assignment) {
        // Splits at the first equals sign. Any later one stays in the value and is refused there
        // as a non-digit; "=5" gives an empty key, which matches no member.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            return "--set expects Key=Value, got '" + assignment + "'";
        }
        const std::string key = assignment.substr(0, equals);
        const std::string text = assignment.substr(equals + 1);
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (key == kMembers[i].name) {
                const std::optional<int64_t> value = parseInteger(text);
                if (!value) {
                    return "--set " + key + ": '" + text +
                           "' is not an integer (decimal digits, optionally after '-', within 64 bits)";
                }
                // Overwrites whatever was there, so when a key is repeated the last assignment
                // wins.
                values[i] = *value;
                return std::nullopt;
            }
        }
        return "--set: unknown member '" + key + "' (see --help for the sixteen members)";
    }

    // Writes the members in table order without spaces, starting
    // {"AudioBitrate":128000,"AudioChannels":2 when nothing was set. The values are plain
    // integers, so nothing in them needs quoting.
    std::string json() const {
        std::string text = "{";
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (i != 0) {
                text += ',';
            }
            text += '"';
            text += kMembers[i].name;
            text += "\":";
            text += std::to_string(values[i]);
        }
        text += '}';
        return text;
    }

private:
    // values[i] belongs to kMembers[i]. The size is taken from the table, so a new entry there
    // gets its slot here.
    std::array<int64_t, kMembers.size()> values{};
};

// ---------------------------------------------------------------------------
// Paths: UTF-8 (as the command line gives them) to UTF-16

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u16string> utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // The byte count is an upper bound for the units: sequences of one to three bytes give one
    // unit, and four bytes give two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t codePoint = 0;
        std::size_t length = 0;
        // The smallest code point that needs this many bytes. A lower result after decoding means
        // an overlong form.
        uint32_t minimum = 0;
        if (lead < 0x80) {
            codePoint = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            codePoint = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            codePoint = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            codePoint = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        } else {
            // Reached by a continuation byte where a lead byte is due (0x80 to 0xBF) and by 0xF8
            // and above, which start no UTF-8 sequence.
            return std::nullopt;
        }
        // Must come before the loop below, which reads text[i + k] without a check of its own. A
        // sequence cut off at the end of the text is refused here.
        if (i + length > text.size()) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits. For E2 82 AC the lead gives 0x02, the next byte
        // makes it 0x82 and the last 0x20AC, the euro sign.
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below its minimum of 0x80, and is refused as overlong. ED A0 80
        // decodes to 0xD800 and is refused as a surrogate.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return std::nullopt;
        }
        // Code points past 0xFFFF become a surrogate pair that shares 20 bits. U+1F600 leaves
        // 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give DE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        i += length;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Result codes in words

std::string describeStartResult(int result) {
    // Words for the result of tessel_conv_raw only. The codes of a running task and of unite have
    // functions of their own, because the same constant can stand for a different cause there.
    switch (result) {
        case TESSEL_OK: return "started";
        case TESSEL_E_INVALID_ARGUMENT:
            return "invalid argument: a member of the argument document is missing or not an integer";
        case TESSEL_E_FAILED:
            return "failed: the arguments are not JSON, there is no converter factory, "
                   "or the task could not be started";
        default: return "unexpected result";
    }
}

std::string describeTaskError(int code) {
    switch (code) {
        case 0: return "no error";
        case TESSEL_E_UNITE_NO_FACTORY: return "the converter delivered no transcoder";
        case TESSEL_E_UNITE_FAILED: return "the converter failed without giving a code";
        // Any code without a name here is taken to come from the converter. The caller prints the
        // number next to these words, so it is not lost.
        default: return "the converter's own failure code";
    }
}

// TESSEL_E_UNITE_NO_FACTORY and TESSEL_E_UNITE_FAILED also occur as task errors, but are worded
// here for a call that returns its result directly.
std::string describeUniteResult(int result) {
    switch (result) {
        case TESSEL_OK: return "united";
        case TESSEL_E_INVALID_ARGUMENT: return "invalid argument: a null path";
        case TESSEL_E_UNITE_NO_FACTORY: return "no converter factory or transcoder could be had";
        case TESSEL_E_UNITE_SAVE_REFUSED: return "the converter refused to write the output";
        case TESSEL_E_UNITE_FAILED: return "the converter failed while writing";
        default: return "unexpected result";
    }
}

// ---------------------------------------------------------------------------
// Help

void printHelp(std::FILE* out) {
    // This is a format string: a literal percent sign is doubled, and the three %s take the three
    // kProgram arguments at the end.
    std::fprintf(out,
                 "Usage:\n"
                 "  %s convert SRC DST [--args FILE | --set Key=Value ...]\n"
                 "  %s unite FIRST SECOND OUT\n"
                 "  %s --help\n"
                 "\n"
                 "Commands\n"
                 "  convert   Converts SRC into DST on a task of the library and shows its\n"
                 "            progress until it ends: a bar with percent, rate and time left\n"
                 "            on a terminal, else one 'progress: N%%' line per whole percent.\n"
                 "            Ctrl-C (SIGINT) or SIGTERM cancels the conversion and leaves\n"
                 "            DST incomplete.\n"
                 "  unite     Unites FIRST and SECOND into OUT; returns when done.\n"
                 "\n"
                 "Options of convert\n"
                 "  --args FILE      Sends the JSON text in FILE as the argument document.\n"
                 "  --set Key=Value  Overrides one member of the default argument document;\n"
                 "                   may be repeated. Value is a decimal integer.\n"
                 "                   --args and --set exclude each other.\n"
                 "\n"
                 "Argument document members (all sixteen are required integers)\n",
                 kProgram, kProgram, kProgram);
    // Reads the same table as ArgumentDocument, so the defaults shown are those really sent.
    // PRId64 supplies the right length modifier for int64_t on each platform.
    for (const Member& member : kMembers) {
        std::fprintf(out, "  %-21s default %-8" PRId64 " %s\n", member.name, member.defaultValue,
                     member.meaning);
    }
    // The codes are written out as numbers here, apart from the constants in the describe
    // functions, so a change to one must be carried over to the other by hand.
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
                 "  2 a usage error; 130 cancelled by SIGINT, 143 cancelled by SIGTERM.\n"
                 "\n"
                 "Logging\n"
                 "  The library logs through the logging service. With the stand-in\n"
                 "  logger, messages go to standard error and PLINTH_LOG_LEVEL sets the\n"
                 "  level (default 3): 3 shows failures, 6 also traces, 0 silences it:\n"
                 "    PLINTH_LOG_LEVEL=6 %s convert in.bin out.bin\n",
                 kProgram);
}

// Returns the exit status as well as printing, so that a caller can report and leave in one return
// statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitUsage;
}

// ---------------------------------------------------------------------------
// Progress display

std::string formatDuration(double seconds) {
    // Rounds before choosing the form, so 3599.6 seconds becomes 3600 and reads 1:00:00 rather
    // than 60:00. 75.4 seconds reads 1:15.
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

// Shows progress either as a bar redrawn in place or as plain lines, fixed at construction. Call
// update() for each new value and finish() before printing anything else; otherwise the text would
// land on the bar's line. The clock for rate and time left starts at construction, so create it
// when the work starts.
class ProgressView {
public:
    explicit ProgressView(bool onTerminal)
        : terminal(onTerminal), started(std::chrono::steady_clock::now()) {}

    void update(double percent) {
        // Keeps the filled part of the bar within its width. A value above 100 would make the
        // count of dashes negative, which turns into a huge size when cast.
        percent = std::clamp(percent, 0.0, 100.0);
        if (terminal) {
            drawBar(percent);
        } else {
            // Rounds down, so 99.9 still prints 99 and the line for 100 appears only at the real
            // end. A percent that has not changed since the last poll prints nothing.
            const int whole = static_cast<int>(std::floor(percent));
            if (whole != lastWhole) {
                lastWhole = whole;
                std::printf("progress: %d%%\n", whole);
                // Standard output is usually fully buffered when it goes to a pipe or file;
                // without the flush a reader would see the lines late and in blocks.
                std::fflush(stdout);
            }
        }
    }

    // Ends the bar's line so that what follows starts on a line of its own.
    void finish() {
        // Does nothing if no bar was drawn. Clearing the mark means a second call adds no empty
        // line.
        if (terminal && drawn) {
            std::fputc('\n', stdout);
            std::fflush(stdout);
            drawn = false;
        }
    }

private:
    void drawBar(double percent) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        int columns = 80;
        winsize size{};
        // Asked again at each draw, so the bar follows a resized window. If the query fails or
        // reports zero columns, 80 is used.
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            columns = size.ws_col;
        }
        // 80 columns give a bar of 38, 200 give the upper bound of 50, and 40 give the lower bound
        // of 10 rather than a negative width.
        const int width = std::clamp(columns - 42, 10, 50);
        // Truncates, so the last mark is filled only at 100 percent: at a width of 38, 99.9
        // percent fills 37.
        const int filled = static_cast<int>(percent / 100.0 * width);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');

        std::string rate = "  --.- %/s";
        std::string left = "--:-- left";
        // Until there is some time and progress to go by, the placeholders stay. A percent of zero
        // would give a rate of zero and a division by it below. With 25 percent after 10 seconds
        // the rate is 2.5 and the time left 75 / 2.5 = 30 seconds, shown as 0:30.
        if (elapsed > 0.2 && percent > 0.0) {
            const double perSecond = percent / elapsed;
            char text[32];
            std::snprintf(text, sizeof text, "%6.1f %%/s", perSecond);
            rate = text;
            left = formatDuration((100.0 - percent) / perSecond) + " left";
        }
        // The carriage return goes back to the start of the line, and the escape sequence at the
        // end erases what a longer earlier line left behind.
        std::printf("\r[%s] %5.1f%% %s %s\x1b[K", bar.c_str(), percent, rate.c_str(), left.c_str());
        // There is no newline to trigger a line-buffered terminal, so the bar would not show
        // without this.
        std::fflush(stdout);
        drawn = true;
    }

    bool terminal;
    std::chrono::steady_clock::time_point started;
    // Starts at -1, a value no percent can have, so that 0 is printed too.
    int lastWhole = -1;
    bool drawn = false;
};

// ---------------------------------------------------------------------------
// Commands

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal cuts the polling pause short
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Sleeps for `milliseconds`, or less when a signal arrives.
void pause(long milliseconds) {
    // nanosleep refuses a nanosecond part of a full second or more, hence the split: 1500 becomes
    // 1 second and 500000000 nanoseconds.
    timespec interval{};
    interval.tv_sec = milliseconds / 1000;
    interval.tv_nsec = (milliseconds % 1000) * 1000000L;
    // The time left after an interruption is dropped on purpose of the polling loop, which checks
    // gSignal next.
    nanosleep(&interval, nullptr);
}

const char* signalName(int signalNumber) {
    return signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "a signal";
}

// Reports the bad path itself, with `what` naming its role, so callers only need to return the
// exit status.
std::optional<std::u16string> widePath(const std::string& path, const char* what) {
    std::optional<std::u16string> wide = utf8ToUtf16(path);
    if (!wide) {
        std::fprintf(stderr, "%s: the %s path is not valid UTF-8: %s\n", kProgram, what, path.c_str());
    }
    return wide;
}

// A command's arguments: the positional ones and the options with their values.
struct CommandLine {
    std::vector<std::string> positional;
    // Kept in the order given and with repeats, which lets --set occur many times and lets
    // runConvert notice a second --args.
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
};

// Splits `args`; every option must be one of `valued`, each taking a value.
// "--" ends the options. Returns the usage error, if any.
std::optional<std::string> parseCommandLine(const std::vector<std::string>& args,
                                            const std::vector<std::string>& valued,
                                            CommandLine& out) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as positional. After "--" everything does, which
        // is how a path that begins with a dash can be given.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            out.positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so an unknown option later on the line still gives a
            // usage error instead of the help.
            out.help = true;
        } else if (std::find(valued.begin(), valued.end(), arg) != valued.end()) {
            if (i + 1 >= args.size()) {
                return arg + " needs a value";
            }
            // Takes the next argument whatever it looks like, and the increment keeps the loop
            // from reading it again. "--args --set" therefore names a file called "--set".
            out.options.emplace_back(arg, args[++i]);
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    return std::nullopt;
}

// Checks all the input first, then starts a task and polls it until it reports 100 percent or a
// signal arrives. Once the start has succeeded, each way out must close the task. Returns the exit
// status of the program.
int runConvert(const std::vector<std::string>& args) {
    CommandLine line;
    if (std::optional<std::string> problem = parseCommandLine(args, {"--args", "--set"}, line)) {
        return usageError(*problem);
    }
    if (line.help) {
        printHelp(stdout);
        return 0;
    }
    ArgumentDocument document;
    std::optional<std::string> argsFile;
    bool anySet = false;
    for (const auto& [option, value] : line.options) {
        if (option == "--args") {
            if (argsFile) {
                return usageError("--args given twice");
            }
            argsFile = value;
        } else {
            anySet = true;
            if (std::optional<std::string> problem = document.set(value)) {
                return usageError(*problem);
            }
        }
    }
    const std::vector<std::string>& positional = line.positional;
    // Tested after the loop because the two options may come in either order.
    if (argsFile && anySet) {
        return usageError("--args and --set exclude each other");
    }
    if (positional.size() != 2) {
        return usageError("convert needs SRC and DST");
    }
    const std::string& source = positional[0];
    const std::string& destination = positional[1];

    std::string json;
    if (argsFile) {
        // Read in binary mode and sent as it is. The content is not checked here; text that is not
        // JSON comes back as a failed start.
        std::ifstream in(*argsFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read the argument file %s\n", kProgram, argsFile->c_str());
            return kExitUsage;
        }
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        json = document.json();
    }

    // Both paths are converted before either result is tested, so that two bad paths give two
    // messages.
    const std::optional<std::u16string> wideSource = widePath(source, "source");
    const std::optional<std::u16string> wideDestination = widePath(destination, "destination");
    if (!wideSource || !wideDestination) {
        return kExitUsage;
    }

    // From here on SIGINT and SIGTERM only set gSignal instead of ending the process, so that the
    // task can be closed first.
    installSignalHandlers();

    // The worker thread the library starts inherits this mask, so the
    // signals reach this thread only.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    tessel_task_id task = 0;
    const int started = tessel_conv_raw(wideSource->c_str(), wideDestination->c_str(), json.c_str(), &task);
    // A signal that came during the start has been held back and is delivered here; the first
    // check in the loop then sees it. Putting back the earlier mask, rather than unblocking both
    // signals, keeps any blocking the process began with.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    // No task was started, so there is nothing to close.
    if (started != TESSEL_OK) {
        std::fprintf(stderr, "%s: the conversion could not start: result code %d (%s)\n", kProgram, started,
                     describeStartResult(started).c_str());
        return kExitFailed;
    }

    ProgressView view(isatty(STDOUT_FILENO) != 0);
    int errorCode = 0;
    for (;;) {
        // Checked before each query. A signal that lands just before the pause does not shorten it
        // and is noticed about 100 milliseconds later.
        if (gSignal != 0) {
            break;
        }
        double progress = 0.0;
        int code = 0;
        const int queried = tessel_conv_getProgress_raw(task, &progress, &code);
        if (queried != TESSEL_OK) {
            // Ends the bar's line first, so that the message does not run on behind it.
            view.finish();
            std::fprintf(stderr, "%s: the progress query failed: result code %d\n", kProgram, queried);
            tessel_conv_close_raw(task);
            return kExitFailed;
        }
        view.update(progress);
        // Progress of 100 means that the task has ended, not that it succeeded. The code from the
        // same query tells which, and codes read before that point are ignored.
        if (progress >= 100.0) {
            errorCode = code;
            break;
        }
        pause(100);
    }
    view.finish();

    // Comes before the error code, so a signal that arrives even after the last query still ends
    // in the cancelled status.
    if (gSignal != 0) {
        const int signalNumber = gSignal;
        tessel_conv_close_raw(task);
        std::fprintf(stderr, "%s: conversion cancelled by %s; the output %s is incomplete\n", kProgram,
                     signalName(signalNumber), destination.c_str());
        // The shell convention for death by signal: SIGINT is 2 and gives 130, SIGTERM is 15 and
        // gives 143.
        return 128 + signalNumber;
    }

    // Closed before any reporting, so that the failure path below releases the task too. If both
    // went wrong, the conversion's own error is the one shown.
    const int closed = tessel_conv_close_raw(task);
    if (errorCode != 0) {
        std::fprintf(stderr, "%s: conversion failed: error code %d (%s)\n", kProgram, errorCode,
                     describeTaskError(errorCode).c_str());
        return kExitFailed;
    }
    if (closed != TESSEL_OK) {
        std::fprintf(stderr, "%s: closing the task failed: result code %d\n", kProgram, closed);
        return kExitFailed;
    }
    std::printf("converted %s -> %s\n", source.c_str(), destination.c_str());
    return 0;
}

// The library call blocks until the output is done, so there is no polling. No signal handlers are
// installed either, so Ctrl-C has its usual effect.
int runUnite(const std::vector<std::string>& args) {
    CommandLine line;
    // With no options that take a value, anything starting with a dash other than the help
    // options, "--" and a lone "-" is refused.
    if (std::optional<std::string> problem = parseCommandLine(args, {}, line)) {
        return usageError(*problem);
    }
    if (line.help) {
        printHelp(stdout);
        return 0;
    }
    const std::vector<std::string>& positional = line.positional;
    if (positional.size() != 3) {
        return usageError("unite needs FIRST, SECOND and OUT");
    }
    const std::optional<std::u16string> first = widePath(positional[0], "first input");
    const std::optional<std::u16string> second = widePath(positional[1], "second input");
    const std::optional<std::u16string> output = widePath(positional[2], "output");
    // Tested only after all three conversions, so each bad path has had its message.
    if (!first || !second || !output) {
        return kExitUsage;
    }
    const int result = tessel_uniteStreams(first->c_str(), second->c_str(), output->c_str());
    if (result != TESSEL_OK) {
        std::fprintf(stderr, "%s: uniting failed: result code %d (%s)\n", kProgram, result,
                     describeUniteResult(result).c_str());
        return kExitFailed;
    }
    std::printf("united %s + %s -> %s\n", positional[0].c_str(), positional[1].c_str(), positional[2].c_str());
    return 0;
}

}  // namespace

// Picks the command from the first argument and hands the rest over. Options belong after the
// command: one placed before it, other than help, is reported as an unknown command.
int main(int argc, char** argv) {
    if (argc < 2) {
        return usageError("a command is needed: convert or unite");
    }
    const std::string command = argv[1];
    // Leaves out the program name and the command. With the command alone the range is empty, and
    // the missing paths are reported by the command itself.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        printHelp(stdout);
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
