// The tail of a progress query while tasks are started and closed on other
// processors: the library's query of one registered task while the library
// itself starts and closes tasks ("own"), against the same query while the
// simple design (bench/SimpleDesign.h) starts and closes its tasks beside
// it ("foreign": what thread creation and exit cost any query of the
// process), and, for reference, the simple design's own query under its own
// churn ("simple"). Each figure comes from a process of its own, in rounds
// (bench/Rounds.h); the ratios are taken within a round.
//
// The queries are paced, one every 2 µs, so that they sample the time evenly
// (a query held up counts once per pacing slot it misses, not once in all).
// The querying thread runs on one processor, the churning thread (and the
// workers it makes) on two others: TESSEL_BENCH_CPUS ("4,5,6"), by default
// the first three this process may use; unpinned, the tail lands in one of
// two modes at random, as the scheduler puts the threads on one core
// complex or on two.
//
// The library's object code is linked with the lean stand-ins
// (BenchStandins.cpp), as in tessel_duvu_bench: every task's converter is
// done at its first poll.
//
// Usage: tessel_duvu_query_tail [own|foreign|simple]  (no argument: the rounds)
// Environment:
//   TESSEL_BENCH_PAIRS   rounds, each a process of every kind (default 9)
//   TESSEL_BENCH_BRIEF=1 two rounds of few queries, to show that the program runs
//   TESSEL_BENCH_CPUS    the three processors
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchStandins.h"
#include "Pinning.h"
#include "Relax.h"
#include "Rounds.h"
#include "SimpleDesign.h"
#include "support/ArgumentsDocument.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

using bench::nowNs;

const char16_t* const kSource = u"/tmp/tessel-duvu-bench-in.bin";
const char16_t* const kDestination = u"/tmp/tessel-duvu-bench-out.bin";
constexpr int64_t kQueryPeriodNs = 2000;

using bench::brief;
using bench::relax;

struct TailCpus {
    std::vector<int> query;
    std::vector<int> churn;
};

// Empty when the process may use fewer than three processors.
TailCpus tailCpus() {
    std::vector<int> chosen;
    if (const char* named = std::getenv("TESSEL_BENCH_CPUS")) {
        std::stringstream list(named);
        std::string cpu;
        while (std::getline(list, cpu, ',')) {
            chosen.push_back(std::atoi(cpu.c_str()));
        }
    } else {
        chosen = bench::allowedCpus();
    }
    if (chosen.size() < 3) {
        return TailCpus{};
    }
    return TailCpus{{chosen[0]}, {chosen[1], chosen[2]}};
}

struct Tail {
    double p50 = 0;
    double p99 = 0;
    double p999 = 0;
};

// Runs `query` once per pacing slot while `churn` runs in a loop on another
// thread; the percentiles of the single queries' times, and in `ok` whether
// every churn round and every query succeeded. Neither side writes memory
// that the other reads while they run, but for the churning thread's count
// of rounds, on a line of its own.
Tail pacedQueriesDuring(const std::function<bool()>& churn, const std::function<bool()>& query,
                        bool& ok) {
    const TailCpus cpus = tailCpus();
    if (!cpus.query.empty()) {
        bench::pinThisThread(cpus.query);
    }
    alignas(64) std::atomic<bool> stop{false};
    alignas(64) std::atomic<uint64_t> rounds{0};
    alignas(64) bool churned = true;  // read once the churning thread is joined
    std::thread churning([&] {
        if (!cpus.churn.empty()) {
            bench::pinThisThread(cpus.churn);
        }
        bool allChurned = true;
        while (!stop.load(std::memory_order_relaxed)) {
            allChurned = churn() && allChurned;
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
        churned = allChurned;
    });
    while (rounds.load(std::memory_order_relaxed) == 0) {
        relax();
    }
    const std::size_t count = brief() ? 2000 : 200000;
    std::vector<int64_t> times;
    times.reserve(count);
    bool answered = true;
    int64_t next = nowNs();
    for (std::size_t i = 0; i < count; ++i) {
        while (nowNs() < next) {
            relax();
        }
        const int64_t begin = nowNs();
        answered = query() && answered;
        const int64_t end = nowNs();
        times.push_back(end - begin);
        next = std::max(next + kQueryPeriodNs, end);
    }
    stop.store(true);
    churning.join();
    ok = churned && answered;
    std::sort(times.begin(), times.end());
    const auto at = [&times](double fraction) {
        return static_cast<double>(
            times[static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1))]);
    };
    return Tail{at(0.5), at(0.99), at(0.999)};
}

bool startAndCloseInTheLibrary() {
    tessel_task_id id = 0;
    return tessel_conv_raw(kSource, kDestination, kArgumentsDocument, &id) == TESSEL_OK &&
           tessel_conv_close_raw(id) == TESSEL_OK;
}

// The library's query of one registered task whose worker has ended, during
// `churn`.
bool libraryQueriesDuring(const std::function<bool()>& churn, Tail& tail) {
    tessel_task_id watched = 0;
    if (tessel_conv_raw(kSource, kDestination, kArgumentsDocument, &watched) != TESSEL_OK) {
        return false;
    }
    double progress = 0;
    int code = 0;
    while (tessel_conv_getProgress_raw(watched, &progress, &code) == TESSEL_OK && progress != 100.0) {
        std::this_thread::yield();
    }
    bool ok = false;
    tail = pacedQueriesDuring(churn, [watched] {
        double read = 0;
        int error = 0;
        return tessel_conv_getProgress_raw(watched, &read, &error) == TESSEL_OK;
    }, ok);
    return ok && tessel_conv_close_raw(watched) == TESSEL_OK;
}

bool measure(const char* mode, Tail& tail) {
    if (std::strcmp(mode, "own") == 0) {
        return libraryQueriesDuring(startAndCloseInTheLibrary, tail);
    }
    simple::Registry registry;
    const auto simpleChurn = [&registry] {
        return registry.close(registry.start(kSource, kDestination, kArgumentsDocument));
    };
    if (std::strcmp(mode, "foreign") == 0) {
        return libraryQueriesDuring(simpleChurn, tail);
    }
    const uint64_t watched = registry.start(kSource, kDestination, kArgumentsDocument);
    double progress = 0;
    int code = 0;
    while (!registry.query(watched, &progress, &code) || progress != 100.0) {
        std::this_thread::yield();
    }
    bool ok = false;
    tail = pacedQueriesDuring(simpleChurn, [&registry, watched] {
        double read = 0;
        int error = 0;
        return registry.query(watched, &read, &error);
    }, ok);
    return ok && registry.close(watched);
}

const char* const kModes[] = {"own", "foreign", "simple"};
constexpr int kModeCount = 3;

int runRounds(const char* self) {
    const int rounds = bench::roundsFromEnvironment(9);
    std::vector<double> p99[kModeCount];
    std::vector<double> p999[kModeCount];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < kModeCount; ++turn) {
            const int mode = (round + turn) % kModeCount;
            const std::vector<double> figures = bench::measureInChild(self, kModes[mode]);
            if (figures.size() != 3) {
                std::fprintf(stderr, "tessel_duvu_query_tail: the %s process failed\n", kModes[mode]);
                return 1;
            }
            p99[mode].push_back(figures[1]);
            p999[mode].push_back(figures[2]);
        }
    }
    const TailCpus cpus = tailCpus();
    std::printf("query tail while tasks are started and closed, %s, medians of %d processes each\n",
                cpus.query.empty() ? "unpinned (fewer than three processors)" : "pinned", rounds);
    std::printf("p99.9 of the library's query while the library churns: %.0f ns\n",
                bench::median(p999[0]));
    bench::printRatio("simple design's churn", p999[0], p999[1], 2.0, 1.0, "ns");
    bench::printRatio("simple design's own query", p999[0], p999[2], 0, 1.0, "ns");
    std::printf("p99 beside it: %.0f ns\n", bench::median(p99[0]));
    bench::printRatio("simple design's churn", p99[0], p99[1], 0, 1.0, "ns");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        for (const char* mode : kModes) {
            if (std::strcmp(argv[1], mode) == 0) {
                Tail tail;
                if (!measure(mode, tail)) {
                    return 1;
                }
                std::printf("%.0f %.0f %.0f\n", tail.p50, tail.p99, tail.p999);
                return 0;
            }
        }
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: tessel_duvu_query_tail [own|foreign|simple]\n");
        return 2;
    }
    return runRounds("/proc/self/exe");
}
