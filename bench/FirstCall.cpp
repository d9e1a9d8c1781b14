// The first start and close in a fresh process, against the floor's first
// (jansson parses the same document, then one boost::thread is created and
// joined) and the simple design's first (bench/SimpleDesign.h). Each figure
// comes from a process of its own, made for it: the program runs itself for
// every measurement, the three in turn (which goes first rotates), and
// reports the median of each, the median of the rounds' ratios and their
// spread.
//
// The program is a host of the shared library, as an application is: it
// links libtessel-duvu.so, which the loader maps (and, linked with
// -z now, binds) before main. The lean converter and logging service of
// the benchmarks are part of the program and exported from it, so the
// library binds to them rather than to the stand-ins' libraries, and the
// figure is the library's own.
//
// Usage: tessel_duvu_first_call [library|floor|simple]  (no argument: the rounds)
// Environment:
//   TESSEL_BENCH_PAIRS   rounds, each a process of every kind (default 40)
//   TESSEL_BENCH_BRIEF=1 two rounds, to show that the program runs
#include <jansson.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchStandins.h"
#include "SimpleDesign.h"
#include "support/ArgumentsDocument.h"
#include "tessel-duvu/tessel-duvu.h"

extern char** environ;

namespace {

using bench::nowNs;

// The lean converter reads the source's name only: such a job is done at its
// first poll. Nothing is read or written.
const char16_t* const kSource = u"/tmp/tessel-duvu-bench-in.bin";
const char16_t* const kDestination = u"/tmp/tessel-duvu-bench-out.bin";

// tessel_conv_raw and tessel_conv_close_raw of a task whose converter is
// done at its first poll; -1 when either fails.
int64_t libraryFirstCall() {
    const int64_t begin = nowNs();
    tessel_task_id id = 0;
    if (tessel_conv_raw(kSource, kDestination, kArgumentsDocument, &id) != TESSEL_OK ||
        tessel_conv_close_raw(id) != TESSEL_OK) {
        return -1;
    }
    return nowNs() - begin;
}

int64_t simpleFirstCall() {
    const int64_t begin = nowNs();
    static simple::Registry registry;  // made by the first call, as the library's table is
    const uint64_t id = registry.start(kSource, kDestination, kArgumentsDocument);
    if (id == 0 || !registry.close(id)) {
        return -1;
    }
    return nowNs() - begin;
}

int64_t floorFirstCall() {
    const int64_t begin = nowNs();
    json_error_t error;
    json_t* root = json_loads(kArgumentsDocument, 0, &error);
    if (root == nullptr) {
        return -1;
    }
    json_decref(root);
    boost::thread thread([] {});
    thread.join();
    return nowNs() - begin;
}

// Runs this program with `mode`; its figure in ns, or -1.
int64_t measureInChild(const char* self, const char* mode) {
    int channel[2];
    if (pipe(channel) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    char* const argv[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    char text[64] = "";
    ssize_t got = 0;
    if (spawned == 0) {
        got = read(channel[0], text, sizeof text - 1);
    }
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || got <= 0) {
        return -1;
    }
    return std::atoll(text);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char* const kModes[] = {"library", "floor", "simple"};

int64_t measure(const char* mode) {
    if (std::strcmp(mode, "library") == 0) {
        return libraryFirstCall();
    }
    return std::strcmp(mode, "floor") == 0 ? floorFirstCall() : simpleFirstCall();
}

void printRatio(const char* against, const std::vector<double>& library,
                const std::vector<double>& base, double target) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < library.size(); ++i) {
        ratios.push_back(library[i] / base[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&ratios](double fraction) {
        return ratios[static_cast<std::size_t>(fraction * static_cast<double>(ratios.size() - 1))];
    };
    const double ratio = median(ratios);
    std::printf("  against the %-14s %8.1f us: %.2fx (quartiles %.2f-%.2fx, range %.2f-%.2fx)", against,
                median(base) / 1e3, ratio, at(0.25), at(0.75), ratios.front(), ratios.back());
    if (target > 0) {
        std::printf("; target <= %.2fx: %s", target, ratio <= target ? "met" : "NOT met");
    }
    std::printf("\n");
}

int runRounds(const char* self) {
    const char* brief = std::getenv("TESSEL_BENCH_BRIEF");
    const char* asked = std::getenv("TESSEL_BENCH_PAIRS");
    int rounds = asked != nullptr && *asked != '\0' ? std::atoi(asked) : 40;
    if (brief != nullptr && std::strcmp(brief, "1") == 0) {
        rounds = 2;
    }
    rounds = std::max(1, rounds);
    std::vector<double> figures[3];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            const int mode = (round + turn) % 3;
            const int64_t ns = measureInChild(self, kModes[mode]);
            if (ns <= 0) {
                std::fprintf(stderr, "tessel_duvu_first_call: the %s process failed\n", kModes[mode]);
                return 1;
            }
            figures[mode].push_back(static_cast<double>(ns));
        }
    }
    std::printf("first start+close in a fresh process, medians of %d processes each: library %.1f us\n",
                rounds, median(figures[0]) / 1e3);
    printRatio("floor", figures[0], figures[1], 1.25);
    printRatio("simple design", figures[0], figures[2], 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        for (const char* mode : kModes) {
            if (std::strcmp(argv[1], mode) == 0) {
                const int64_t ns = measure(mode);
                std::printf("%lld\n", static_cast<long long>(ns));
                return ns > 0 ? 0 : 1;
            }
        }
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: tessel_duvu_first_call [library|floor|simple]\n");
        return 2;
    }
    return runRounds("/proc/self/exe");
}
