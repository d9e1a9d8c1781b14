// The first start and close in a fresh process, against the fair floor's
// first, the bare floor's first and the simple design's first
// (bench/SimpleDesign.h). Each figure comes from a process of its own, made
// for it (bench/Rounds.h): the program runs itself for every measurement,
// the four in turn (which goes first rotates), and reports the median of
// each, the median of the rounds' ratios and their spread.
//
// The floors: jansson parses the same document, then one boost::thread is
// created and joined. The bare floor's thread does nothing; the fair floor's
// makes the lean converter's eight calls (createTranscoder, setOption,
// setVideoParams, setAudioParams, open, save, getProgress, close), as the
// library's worker does, so that it pays, as the worker does, for the
// converter's first allocation on a new thread (glibc makes that thread a
// malloc arena of its own).
//
// The program is a host of the shared library, as an application is: it
// links libtessel-duvu.so, which the loader maps (and, linked with
// -z now, binds) before main. The lean converter and logging service of
// the benchmarks are part of the program and exported from it, so the
// library binds to them rather than to the stand-ins' libraries, and the
// figure is the library's own.
//
// Usage: tessel_duvu_first_call [library|fair-floor|floor|simple]  (no argument: the rounds)
// Environment:
//   TESSEL_BENCH_PAIRS   rounds, each a process of every kind (default 40)
//   TESSEL_BENCH_BRIEF=1 two rounds, to show that the program runs
#include <jansson.h>

#include <boost/thread/thread.hpp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchStandins.h"
#include "Rounds.h"
#include "SimpleDesign.h"
#include "external/tessel/tessel.h"
#include "support/ParameterBlocks.h"
#include "support/ArgumentsDocument.h"
#include "tessel-duvu/tessel-duvu.h"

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

// The library's first step: jansson reads the argument document.
bool parsesTheDocument() {
    json_error_t error;
    json_t* root = json_loads(kArgumentsDocument, 0, &error);
    if (root == nullptr) {
        return false;
    }
    json_decref(root);
    return true;
}

// The fair floor: the parse, then a thread that makes the lean converter's
// eight calls, as the library's worker makes them (the converter's `new`
// included), then the join.
int64_t fairFloorFirstCall() {
    const int64_t begin = nowNs();
    if (!parsesTheDocument()) {
        return -1;
    }
    IFactoryConv* factory = nullptr;
    if (!createFactoryConv(&factory) || factory == nullptr) {
        return -1;
    }
    bool converted = false;
    boost::thread thread([factory, &converted] {
        const VideoParams video{};
        const AudioParams audio{};
        IMediaTranscoder* transcoder = nullptr;
        if (factory->createTranscoder(0, "/tmp/tessel-duvu-bench-in.bin", &transcoder, video.container,
                                      video.videoCodec, audio.audioFormat) != 0 ||
            transcoder == nullptr) {
            return;
        }
        converted = transcoder->setOption("ConvPriority", "1") == 0 &&
                    transcoder->setVideoParams(&video) == 0 &&
                    transcoder->setAudioParams(&audio) == 0 &&
                    transcoder->open("/tmp/tessel-duvu-bench-in.bin") == 0 &&
                    transcoder->save("/tmp/tessel-duvu-bench-out.bin", 0) == 0 &&
                    transcoder->getProgress() >= 100.0;
        transcoder->close();
    });
    thread.join();
    if (!converted) {
        return -1;
    }
    return nowNs() - begin;
}

int64_t floorFirstCall() {
    const int64_t begin = nowNs();
    if (!parsesTheDocument()) {
        return -1;
    }
    boost::thread thread([] {});
    thread.join();
    return nowNs() - begin;
}

const char* const kModes[] = {"library", "fair-floor", "floor", "simple"};
constexpr int kModeCount = 4;

int64_t measure(const char* mode) {
    if (std::strcmp(mode, "library") == 0) {
        return libraryFirstCall();
    }
    if (std::strcmp(mode, "fair-floor") == 0) {
        return fairFloorFirstCall();
    }
    return std::strcmp(mode, "floor") == 0 ? floorFirstCall() : simpleFirstCall();
}

int runRounds(const char* self) {
    const int rounds = bench::roundsFromEnvironment(40);
    std::vector<double> figures[kModeCount];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < kModeCount; ++turn) {
            const int mode = (round + turn) % kModeCount;
            const std::vector<double> ns = bench::measureInChild(self, kModes[mode]);
            if (ns.size() != 1 || ns[0] <= 0) {
                std::fprintf(stderr, "tessel_duvu_first_call: the %s process failed\n", kModes[mode]);
                return 1;
            }
            figures[mode].push_back(ns[0]);
        }
    }
    std::printf("first start+close in a fresh process, medians of %d processes each: library %.1f us\n",
                rounds, bench::median(figures[0]) / 1e3);
    bench::printRatio("fair floor", figures[0], figures[1], 1.15);
    bench::printRatio("bare floor", figures[0], figures[2], 0);
    bench::printRatio("simple design", figures[0], figures[3], 0);
    std::printf("the fair floor's first, %.1f us:\n", bench::median(figures[1]) / 1e3);
    bench::printRatio("bare floor", figures[1], figures[2], 0);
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
        std::fprintf(stderr, "usage: tessel_duvu_first_call [library|fair-floor|floor|simple]\n");
        return 2;
    }
    return runRounds("/proc/self/exe");
}
