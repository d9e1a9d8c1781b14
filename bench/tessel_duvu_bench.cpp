// Benchmarks of the library's entry points, each next to a baseline measured
// in the same run, and a scale run with many tasks open at once.
//
// The library's object code is linked with lean stand-ins for the converter
// and the logging service (BenchStandins.cpp); the clock is the real one
// except where workers must stay parked (a holding waiter from the test
// fakes). At most 10,000 threads are alive at any time, the main thread
// included.
//
// Environment:
//   TESSEL_BENCH_TASKS        tasks of the scale run (default 10000, 0 skips it)
//   TESSEL_BENCH_REPETITIONS  repetitions of each benchmark (default 5); the
//                             median of them is what the summary compares
//   TESSEL_BENCH_BRIEF=1      few iterations of the fixed-count benchmarks, to
//                             show that the program runs (the figures mean
//                             nothing then)
#include <benchmark/benchmark.h>
#include <jansson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "BenchStandins.h"
#include "Relax.h"
#include "SimpleDesign.h"
#include "fakes/FakeWaiter.h"
#include "support/ArgumentsDocument.h"
#include "support/LogSite.h"
#include "tessel-duvu/tessel-duvu.h"
#include "worker/Waiter.h"

namespace {

// The process never holds more threads than this, the main thread included.
constexpr int kMaxLiveThreads = 10000;
constexpr int kMaxLiveWorkers = kMaxLiveThreads - 1;

// The stand-in converter reads the source path: a "polling" job reads 50 until
// closed, any other is done at its first poll. Nothing is read or written.
const char16_t* const kSource = u"/tmp/tessel-duvu-bench-in.bin";
const char16_t* const kPollingSource = u"/tmp/tessel-duvu-bench-polling.bin";
const char16_t* const kDestination = u"/tmp/tessel-duvu-bench-out.bin";

// The argument document the tests use: all sixteen members.
const char* const kDocument = kArgumentsDocument;

int envInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::atoi(text);
}

bool brief() {
    static const bool asked = envInt("TESSEL_BENCH_BRIEF", 0) == 1;
    return asked;
}

int repetitions() {
    static const int count = std::max(1, envInt("TESSEL_BENCH_REPETITIONS", 5));
    return count;
}

using bench::relax;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "tessel_duvu_bench: %s\n", what.c_str());
    std::exit(1);
}

tessel_task_id startTask(const char16_t* source = kSource) {
    tessel_task_id id = 0;
    const int result = tessel_conv_raw(source, kDestination, kDocument, &id);
    if (result != TESSEL_OK) {
        die("tessel_conv_raw answered " + std::to_string(result));
    }
    return id;
}

void closeTask(tessel_task_id id) {
    const int result = tessel_conv_close_raw(id);
    if (result != TESSEL_OK) {
        die("tessel_conv_close_raw answered " + std::to_string(result));
    }
}

double readProgress(tessel_task_id id) {
    double progress = -1;
    int code = -1;
    const int result = tessel_conv_getProgress_raw(id, &progress, &code);
    if (result != TESSEL_OK || code != 0) {
        die("tessel_conv_getProgress_raw answered " + std::to_string(result) + ", code " +
            std::to_string(code));
    }
    return progress;
}

void awaitProgress(tessel_task_id id, double wanted) {
    while (readProgress(id) != wanted) {
        std::this_thread::yield();
    }
}

// Starts one task; within the thread budget its worker keeps polling (it
// reads 50 until closed), beyond it the worker ends at its first poll and
// the task stays registered, reading 100, until closed.
tessel_task_id startPollingTask(int liveWorkers) {
    const bool live = liveWorkers < kMaxLiveWorkers;
    const tessel_task_id id = startTask(live ? kPollingSource : kSource);
    awaitProgress(id, live ? 50.0 : 100.0);
    return id;
}

// ---------------------------------------------------------------------------
// Start latency.

// tessel_conv_raw until its worker's first converter call.
void BM_StartUntilWorkerRuns(benchmark::State& state) {
    for (auto _ : state) {
        const uint64_t before = bench::converter().creates.load(std::memory_order_acquire);
        const int64_t begin = bench::nowNs();
        const tessel_task_id id = startTask();
        while (bench::converter().creates.load(std::memory_order_acquire) == before) {
            relax();
        }
        const int64_t running = bench::converter().lastCreateNs.load(std::memory_order_relaxed);
        state.SetIterationTime(static_cast<double>(running - begin) * 1e-9);
        closeTask(id);
    }
}

// Baseline: jansson parses the document, then one boost::thread is created;
// timed until the thread runs.
void BM_Baseline_ParseAndThreadUntilRuns(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<int64_t> running{0};
        const int64_t begin = bench::nowNs();
        json_error_t error;
        json_t* root = json_loads(kDocument, 0, &error);
        benchmark::DoNotOptimize(root);
        json_decref(root);
        boost::thread thread([&running] { running.store(bench::nowNs(), std::memory_order_release); });
        int64_t seen = 0;
        while ((seen = running.load(std::memory_order_acquire)) == 0) {
            relax();
        }
        state.SetIterationTime(static_cast<double>(seen - begin) * 1e-9);
        thread.join();
    }
}

// tessel_conv_raw and tessel_conv_close_raw of a task whose converter is done
// at its first poll.
void BM_StartAndClose(benchmark::State& state) {
    for (auto _ : state) {
        closeTask(startTask());
    }
}

// Baseline: jansson parses the document; one boost::thread is created and
// joined.
void BM_Baseline_ParseThreadJoin(benchmark::State& state) {
    for (auto _ : state) {
        json_error_t error;
        json_t* root = json_loads(kDocument, 0, &error);
        benchmark::DoNotOptimize(root);
        json_decref(root);
        boost::thread thread([] { benchmark::ClobberMemory(); });
        thread.join();
    }
}

// Baseline: the simple design (bench/SimpleDesign.h) starts and closes the
// same task.
void BM_Baseline_SimpleStartAndClose(benchmark::State& state) {
    simple::Registry registry;
    for (auto _ : state) {
        if (!registry.close(registry.start(kSource, kDestination, kDocument))) {
            die("the simple design could not start a task");
        }
    }
}

// ---------------------------------------------------------------------------
// Progress queries on a registry of many open tasks.

// Tasks kept open across benchmarks; their workers are parked by a holding
// waiter until they are closed, so they use no processor meanwhile.
class TaskPool {
public:
    static TaskPool& instance() {
        static TaskPool pool;
        return pool;
    }

    void resize(std::size_t count) {
        if (ids_.size() < count && !waiter_) {
            waiter_ = std::make_unique<fake::FakeWaiter>(fake::FakeWaiter::Mode::Hold);
        }
        while (ids_.size() < count) {
            ids_.push_back(startPollingTask(static_cast<int>(ids_.size())));
        }
        while (ids_.size() > count) {
            closeTask(ids_.back());
            ids_.pop_back();
        }
        if (ids_.empty()) {
            waiter_.reset();  // the real clock again
        }
    }

    const std::vector<tessel_task_id>& ids() const { return ids_; }

private:
    std::vector<tessel_task_id> ids_;
    std::unique_ptr<fake::FakeWaiter> waiter_;
};

// The tasks' ids in a fixed random order, so that the lookups do not walk
// the table in its own order.
std::vector<tessel_task_id> shuffled(std::vector<tessel_task_id> ids) {
    std::mt19937_64 random(12345);
    std::shuffle(ids.begin(), ids.end(), random);
    return ids;
}

void BM_GetProgress(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    TaskPool::instance().resize(count);
    const std::vector<tessel_task_id> order = shuffled(TaskPool::instance().ids());
    std::size_t next = 0;
    double progress = 0;
    int code = 0;
    for (auto _ : state) {
        const int result = tessel_conv_getProgress_raw(order[next], &progress, &code);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(progress);
        benchmark::DoNotOptimize(code);
        if (++next == order.size()) {
            next = 0;
        }
    }
    state.counters["open_tasks"] = static_cast<double>(count);
}

// Baseline: the same number of entries in a std::map behind a std::mutex,
// each read as two atomics, in the same order.
void BM_Baseline_LockedMapLookup(benchmark::State& state) {
    struct Entry {
        std::atomic<double> progress{50.0};
        std::atomic<int> code{0};
        std::atomic<bool> finished{false};
    };
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mutex mutex;
    std::map<uint64_t, std::unique_ptr<Entry>> table;
    std::vector<uint64_t> ids;
    for (uint64_t id = 1; id <= count; ++id) {
        table.emplace(id, std::make_unique<Entry>());
        ids.push_back(id);
    }
    const std::vector<uint64_t> order = shuffled(ids);
    std::size_t next = 0;
    double progress = 0;
    int code = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = table.find(order[next]);
            if (found != table.end()) {
                const bool finished = found->second->finished.load(std::memory_order_acquire);
                code = found->second->code.load(std::memory_order_acquire);
                progress = finished ? 100.0 : found->second->progress.load(std::memory_order_acquire);
            }
        }
        benchmark::DoNotOptimize(progress);
        benchmark::DoNotOptimize(code);
        if (++next == order.size()) {
            next = 0;
        }
    }
    state.counters["open_tasks"] = static_cast<double>(count);
}

// Queries of one registered task while another thread starts and closes
// tasks in a loop. The queries are paced, one every kQueryPeriodNs, so that
// they sample the time evenly (a query held up by a start counts once per
// pacing slot it misses, not once in all). Reports percentiles of the
// single-query times.
constexpr int64_t kQueryPeriodNs = 2000;
int64_t churnQueries() { return brief() ? 2000 : 200000; }

double percentile(std::vector<int64_t>& sorted, double fraction) {
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return static_cast<double>(sorted[index]);
}

// Runs `query` once per pacing slot while `churn` runs in a loop on another
// thread; records each query's time and the percentiles of them. (The
// pinned query-tail cases, in fresh processes: tessel_duvu_query_tail.)
void pacedQueriesDuring(benchmark::State& state, const std::function<void()>& churn,
                        const std::function<void()>& query) {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> rounds{0};
    std::thread churning([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            churn();
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (rounds.load(std::memory_order_relaxed) == 0) {
        relax();
    }
    std::vector<int64_t> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    const uint64_t roundsBefore = rounds.load(std::memory_order_relaxed);
    int64_t next = bench::nowNs();
    for (auto _ : state) {
        while (bench::nowNs() < next) {
            relax();
        }
        const int64_t begin = bench::nowNs();
        query();
        const int64_t end = bench::nowNs();
        times.push_back(end - begin);
        state.SetIterationTime(static_cast<double>(end - begin) * 1e-9);
        next = std::max(next + kQueryPeriodNs, end);
    }
    const uint64_t roundsDuring = rounds.load(std::memory_order_relaxed) - roundsBefore;
    stop.store(true);
    churning.join();
    std::sort(times.begin(), times.end());
    state.counters["p50_ns"] = percentile(times, 0.5);
    state.counters["p99_ns"] = percentile(times, 0.99);
    state.counters["p999_ns"] = percentile(times, 0.999);
    state.counters["starts"] = static_cast<double>(roundsDuring);
}

// Queries of one registered task while another thread starts and closes
// tasks of the library.
void BM_GetProgressDuringStarts(benchmark::State& state) {
    TaskPool::instance().resize(0);
    const tessel_task_id watched = startTask();  // ends at its first poll and stays registered
    awaitProgress(watched, 100.0);
    pacedQueriesDuring(
        state, [] { closeTask(startTask()); },
        [watched] {
            double progress = 0;
            int code = 0;
            benchmark::DoNotOptimize(tessel_conv_getProgress_raw(watched, &progress, &code));
        });
    closeTask(watched);
}

// Baseline: a locked std::map lookup of its own, paced the same way, while
// another thread creates and joins one boost::thread after another. What the
// process pays for thread creation and exit (page-table updates reach every
// thread of the process) shows here as well.
void BM_Baseline_LookupDuringThreads(benchmark::State& state) {
    std::mutex mutex;
    std::map<uint64_t, std::atomic<double>> table;
    table[1].store(100.0);
    pacedQueriesDuring(
        state, [] { boost::thread([] { benchmark::ClobberMemory(); }).join(); },
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            benchmark::DoNotOptimize(table.find(1)->second.load(std::memory_order_acquire));
        });
}

// ---------------------------------------------------------------------------
// Closing a task whose worker is waiting between two polls (real clock).

void BM_CloseWhilePolling(benchmark::State& state) {
    TaskPool::instance().resize(0);
    for (auto _ : state) {
        const tessel_task_id id = startPollingTask(0);
        // Progress 50 is reported just before the worker's 200 ms wait; let
        // it get there.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t begin = bench::nowNs();
        closeTask(id);
        state.SetIterationTime(static_cast<double>(bench::nowNs() - begin) * 1e-9);
    }
}

// Baseline: a boost::thread waiting on a condition variable with a 200 ms
// time-out is woken and joined.
void BM_Baseline_WakeAndJoin(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool stop = false;
        std::atomic<bool> waiting{false};
        boost::thread thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            waiting.store(true);
            while (!changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop; })) {
            }
        });
        while (!waiting.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t begin = bench::nowNs();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
        state.SetIterationTime(static_cast<double>(bench::nowNs() - begin) * 1e-9);
    }
}

// ---------------------------------------------------------------------------
// A log site whose message the service does not want.

void reportLogCosts(benchmark::State& state, uint64_t allocations, uint64_t calls) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(allocations) / iterations;
    state.counters["logger_calls_per_call"] = static_cast<double>(calls) / iterations;
}

// The site alone: a trace message while the service wants errors only.
void BM_LogSiteBelowLevel(benchmark::State& state) {
    bench::logger().level = tessel_duvu::logcat::kError;
    const uint64_t allocations = bench::threadAllocations();
    const uint64_t calls = bench::logger().calls();
    for (auto _ : state) {
        tessel_duvu::logMessage(tessel_duvu::logcat::kUniteReturn, 42);
    }
    reportLogCosts(state, bench::threadAllocations() - allocations, bench::logger().calls() - calls);
    bench::logger().level = 0;
}

// Through an entry point: a query for a task that does not exist logs an
// error, which a service at level 0 does not want.
void BM_UnknownTaskQueryLogBelowLevel(benchmark::State& state) {
    TaskPool::instance().resize(0);
    bench::logger().level = 0;
    const uint64_t allocations = bench::threadAllocations();
    const uint64_t calls = bench::logger().calls();
    double progress = 0;
    int code = 0;
    for (auto _ : state) {
        const int result = tessel_conv_getProgress_raw(0, &progress, &code);
        benchmark::DoNotOptimize(result);
    }
    reportLogCosts(state, bench::threadAllocations() - allocations, bench::logger().calls() - calls);
}

// Baseline: the three calls every site makes, bare.
void BM_Baseline_LoggerRoundTrip(benchmark::State& state) {
    bench::logger().level = 0;
    const uint64_t allocations = bench::threadAllocations();
    const uint64_t calls = bench::logger().calls();
    for (auto _ : state) {
        ILogger* logger = nullptr;
        if (createLogger(&logger) == 0 && logger != nullptr) {
            benchmark::DoNotOptimize(logger->getLevel());
            logger->release();
        }
    }
    reportLogCosts(state, bench::threadAllocations() - allocations, bench::logger().calls() - calls);
}

// ---------------------------------------------------------------------------
// The summary: every median next to its baseline and its target.

struct Figure {
    double ns = 0;
    std::map<std::string, double> counters;
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            Figure figure;
            figure.ns = run.GetAdjustedRealTime() * nsPer(run.time_unit);
            for (const auto& counter : run.counters) {
                figure.counters[counter.first] = counter.second.value;
            }
            figures_[name] = figure;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Figure* find(const std::string& name) const {
        const auto found = figures_.find(name);
        return found == figures_.end() ? nullptr : &found->second;
    }
    bool failed() const { return failed_; }

private:
    static double nsPer(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1.0;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
        }
        return 1.0;
    }

    std::map<std::string, Figure> figures_;
    bool failed_ = false;
};

std::string formatNs(double ns) {
    char text[64];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    }
    return text;
}

void printSummary(const SummaryReporter& reporter) {
    std::printf("\nSummary (medians of %d repetitions)\n", repetitions());
    std::printf("%-44s %12s %12s %8s  %-22s %s\n", "measurement", "median", "baseline", "ratio",
                "target", "result");
    // `counter` names the figure's counter to compare instead of its time.
    auto line = [&](const std::string& label, const char* name, const char* baseline,
                    const std::string& target, const std::function<bool(double, double)>& met,
                    const char* counter = nullptr, const char* baseCounter = nullptr) {
        const Figure* figure = reporter.find(name);
        const Figure* base = baseline != nullptr ? reporter.find(baseline) : nullptr;
        if (figure == nullptr || (counter != nullptr && figure->counters.count(counter) == 0) ||
            (base != nullptr && baseCounter != nullptr && base->counters.count(baseCounter) == 0)) {
            return;
        }
        const double ns = counter != nullptr ? figure->counters.at(counter) : figure->ns;
        const double baseNs = base == nullptr ? 0 : baseCounter != nullptr ? base->counters.at(baseCounter) : base->ns;
        const double ratio = baseNs > 0 ? ns / baseNs : 0;
        char ratioText[32] = "";
        if (base != nullptr) {
            std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
        }
        const char* verdict = !met ? "-" : met(ns, ratio) ? "met" : "NOT met";
        std::printf("%-44s %12s %12s %8s  %-22s %s\n", label.c_str(), formatNs(ns).c_str(),
                    base != nullptr ? formatNs(baseNs).c_str() : "-", ratioText, target.c_str(),
                    verdict);
    };
    line("start, until the worker runs", "BM_StartUntilWorkerRuns",
         "BM_Baseline_ParseAndThreadUntilRuns", "<= 1.3x baseline",
         [](double, double ratio) { return ratio <= 1.3; });
    line("start and close, converter done at once", "BM_StartAndClose",
         "BM_Baseline_ParseThreadJoin", "<= 1.3x baseline",
         [](double, double ratio) { return ratio <= 1.3; });
    line("start and close, against the simple design", "BM_StartAndClose",
         "BM_Baseline_SimpleStartAndClose", "<= 1.1x simple design",
         [](double, double ratio) { return ratio <= 1.1; });
    for (const char* count : {"1", "1000", "10000"}) {
        const std::string name = std::string("BM_GetProgress/") + count;
        const std::string base = std::string("BM_Baseline_LockedMapLookup/") + count;
        const bool targeted = std::strcmp(count, "1000") == 0;
        std::function<bool(double, double)> met;
        if (targeted) {
            met = [](double ns, double) { return ns < 100.0; };
        }
        line(std::string("getProgress, ") + count + " open tasks", name.c_str(), base.c_str(),
             targeted ? "< 100 ns" : "(none)", met);
    }
    line("getProgress, 10000 against 1000 open tasks", "BM_GetProgress/10000", "BM_GetProgress/1000",
         "<= 1.1x", [](double, double ratio) { return ratio <= 1.1; });
    line("getProgress p99.9 during starts, vs a start", "BM_GetProgressDuringStarts",
         "BM_StartUntilWorkerRuns", "<= 0.1x a start", [](double, double ratio) { return ratio <= 0.1; },
         "p999_ns");
    line("  baseline: locked lookup p99.9, thread starts", "BM_Baseline_LookupDuringThreads", nullptr,
         "(baseline)", nullptr, "p999_ns");
    line("close of a polling task (real clock)", "BM_CloseWhilePolling",
         "BM_Baseline_WakeAndJoin", "< 0.2 ms, <= 1.1x",
         [](double ns, double ratio) { return ns < 200000.0 && ratio <= 1.1; });

    std::printf("\n%-44s %12s %12s %14s  %-22s %s\n", "log site below the service's level",
                "median", "allocs/call", "logger calls", "target", "result");
    for (const char* name : {"BM_LogSiteBelowLevel", "BM_UnknownTaskQueryLogBelowLevel",
                             "BM_Baseline_LoggerRoundTrip"}) {
        const Figure* figure = reporter.find(name);
        if (figure == nullptr) {
            continue;
        }
        const double allocations = figure->counters.count("allocs_per_call") != 0
                                       ? figure->counters.at("allocs_per_call")
                                       : -1;
        const double calls = figure->counters.count("logger_calls_per_call") != 0
                                 ? figure->counters.at("logger_calls_per_call")
                                 : -1;
        const bool baseline = std::strncmp(name, "BM_Baseline", 11) == 0;
        std::printf("%-44s %12s %12.3f %14.3f  %-22s %s\n", name, formatNs(figure->ns).c_str(),
                    allocations, calls, baseline ? "(baseline)" : "0 allocs, 3 calls",
                    baseline ? "-" : (allocations == 0 && calls == 3 ? "met" : "NOT met"));
    }
}

// ---------------------------------------------------------------------------
// Scale: many tasks open at once, measured in a child process of its own so
// that its peak resident size is its own.

struct ScaleResult {
    int count = 0;
    double startNsPerItem = 0;
    double closeNsPerItem = 0;
    long maxRssDeltaKiB = 0;
    long rssDeltaKiB = 0;
    int finishedItems = 0;  // tasks whose worker ended at once (thread budget)
    char error[160] = "";
};

long maxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

long meminfoKiB(const char* key) {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(meminfo, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

ScaleResult inChild(const std::function<ScaleResult()>& measure) {
    ScaleResult result;
    int channel[2];
    if (pipe(channel) != 0) {
        std::snprintf(result.error, sizeof result.error, "pipe failed");
        return result;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const ScaleResult measured = measure();
        const ssize_t written = write(channel[1], &measured, sizeof measured);
        _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
    }
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        std::snprintf(result.error, sizeof result.error, "fork failed");
        return result;
    }
    const ssize_t got = read(channel[0], &result, sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof result) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        result = ScaleResult{};
        std::snprintf(result.error, sizeof result.error, "measuring process failed (status %d)",
                      status);
    }
    return result;
}

// `count` tasks through the library, every worker polling on the real clock.
ScaleResult measureTasks(int count) {
    ScaleResult result;
    result.count = count;
    const long rssBefore = currentRssKiB();
    const long maxBefore = maxRssKiB();
    std::vector<tessel_task_id> ids;
    ids.reserve(static_cast<std::size_t>(count));
    const int64_t begin = bench::nowNs();
    for (int i = 0; i < count; ++i) {
        const char16_t* source = i < kMaxLiveWorkers ? kPollingSource : kSource;
        tessel_task_id id = 0;
        const int started = tessel_conv_raw(source, kDestination, kDocument, &id);
        if (started != TESSEL_OK) {
            std::snprintf(result.error, sizeof result.error, "task %d: tessel_conv_raw answered %d",
                          i + 1, started);
            break;
        }
        ids.push_back(id);
        if (i >= kMaxLiveWorkers) {
            awaitProgress(id, 100.0);  // its thread is gone before the next starts
            ++result.finishedItems;
        }
    }
    const int64_t started = bench::nowNs();
    // All open at once: every live worker has reported and is polling.
    for (std::size_t i = 0; i < ids.size() && i < static_cast<std::size_t>(kMaxLiveWorkers); ++i) {
        awaitProgress(ids[i], 50.0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    result.rssDeltaKiB = currentRssKiB() - rssBefore;
    result.maxRssDeltaKiB = maxRssKiB() - maxBefore;
    const int64_t closing = bench::nowNs();
    for (tessel_task_id id : ids) {
        if (tessel_conv_close_raw(id) != TESSEL_OK) {
            std::snprintf(result.error, sizeof result.error, "close of task %llu failed",
                          static_cast<unsigned long long>(id));
        }
    }
    const int64_t closed = bench::nowNs();
    if (!ids.empty()) {
        result.startNsPerItem = static_cast<double>(started - begin) / static_cast<double>(ids.size());
        result.closeNsPerItem = static_cast<double>(closed - closing) / static_cast<double>(ids.size());
    }
    if (bench::converter().liveTranscoders.load() != 0) {
        std::snprintf(result.error, sizeof result.error, "%d transcoders left alive",
                      bench::converter().liveTranscoders.load());
    }
    return result;
}

// Baseline: `count` boost::threads, each waiting on a condition variable of
// its own with a 200 ms time-out until told to stop; then each in turn is
// told, woken and joined, as closing the tasks one by one does.
ScaleResult measureThreads(int count) {
    struct Parked {
        std::mutex mutex;
        std::condition_variable changed;
        bool stop = false;
        std::unique_ptr<boost::thread> thread;
    };
    ScaleResult result;
    result.count = std::min(count, kMaxLiveWorkers);
    const long rssBefore = currentRssKiB();
    const long maxBefore = maxRssKiB();
    std::atomic<int> waiting{0};
    std::vector<std::unique_ptr<Parked>> threads;
    threads.reserve(static_cast<std::size_t>(result.count));
    const int64_t begin = bench::nowNs();
    for (int i = 0; i < result.count; ++i) {
        auto parked = std::make_unique<Parked>();
        Parked* self = parked.get();
        parked->thread = std::make_unique<boost::thread>([self, &waiting] {
            std::unique_lock<std::mutex> lock(self->mutex);
            waiting.fetch_add(1);
            while (!self->changed.wait_for(lock, std::chrono::milliseconds(200),
                                           [self] { return self->stop; })) {
            }
        });
        threads.push_back(std::move(parked));
    }
    const int64_t started = bench::nowNs();
    while (waiting.load() < result.count) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    result.rssDeltaKiB = currentRssKiB() - rssBefore;
    result.maxRssDeltaKiB = maxRssKiB() - maxBefore;
    const int64_t closing = bench::nowNs();
    for (auto& parked : threads) {
        {
            std::lock_guard<std::mutex> lock(parked->mutex);
            parked->stop = true;
        }
        parked->changed.notify_all();
        parked->thread->join();
    }
    const int64_t closed = bench::nowNs();
    result.startNsPerItem = static_cast<double>(started - begin) / result.count;
    result.closeNsPerItem = static_cast<double>(closed - closing) / result.count;
    return result;
}

// Baseline: `count` tasks of the simple design (bench/SimpleDesign.h), every
// worker polling on the real clock, closed one by one.
ScaleResult measureSimpleDesign(int count) {
    ScaleResult result;
    result.count = std::min(count, kMaxLiveWorkers);
    simple::Registry registry;
    std::vector<uint64_t> ids;
    ids.reserve(static_cast<std::size_t>(result.count));
    const long rssBefore = currentRssKiB();
    const long maxBefore = maxRssKiB();
    const int64_t begin = bench::nowNs();
    for (int i = 0; i < result.count; ++i) {
        const uint64_t id = registry.start(kPollingSource, kDestination, kDocument);
        if (id == 0) {
            std::snprintf(result.error, sizeof result.error, "simple design: task %d not started", i + 1);
            return result;
        }
        ids.push_back(id);
    }
    const int64_t started = bench::nowNs();
    for (uint64_t id : ids) {
        double progress = 0;
        int code = 0;
        while (!registry.query(id, &progress, &code) || progress != 50.0) {
            std::this_thread::yield();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    result.rssDeltaKiB = currentRssKiB() - rssBefore;
    result.maxRssDeltaKiB = maxRssKiB() - maxBefore;
    const int64_t closing = bench::nowNs();
    for (uint64_t id : ids) {
        registry.close(id);
    }
    const int64_t closed = bench::nowNs();
    result.startNsPerItem = static_cast<double>(started - begin) / result.count;
    result.closeNsPerItem = static_cast<double>(closed - closing) / result.count;
    return result;
}

// Fewer tasks than asked when the machine cannot hold them.
int affordableTasks(int wanted) {
    int count = wanted;
    rlimit processes{};
    if (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY &&
        static_cast<long>(processes.rlim_cur) < count + 200) {
        count = std::max(0, static_cast<int>(processes.rlim_cur) - 200);
        std::printf("scale: RLIMIT_NPROC %ld allows %d tasks\n",
                    static_cast<long>(processes.rlim_cur), count);
    }
    // Resident: allow 256 KiB a task and keep half the available memory free.
    const long available = meminfoKiB("MemAvailable");
    if (available > 0 && static_cast<long>(count) * 256 > available / 2) {
        count = static_cast<int>(available / 2 / 256);
        std::printf("scale: %ld KiB available allows %d tasks\n", available, count);
    }
    // Virtual: each worker's stack is reserved in full; only strict
    // overcommit accounting counts it.
    std::ifstream overcommitFile("/proc/sys/vm/overcommit_memory");
    int overcommit = 0;
    overcommitFile >> overcommit;
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    const long stackKiB = stack.rlim_cur == RLIM_INFINITY ? 8192 : static_cast<long>(stack.rlim_cur / 1024);
    if (overcommit == 2) {
        const long headroom = meminfoKiB("CommitLimit") - meminfoKiB("Committed_AS");
        if (static_cast<long>(count) * stackKiB > headroom / 2) {
            count = static_cast<int>(std::max(0L, headroom / 2 / std::max(1L, stackKiB)));
            std::printf("scale: strict overcommit, %ld KiB commit headroom allows %d tasks\n",
                        headroom, count);
        }
    }
    return count;
}

void runScale() {
    const int wanted = envInt("TESSEL_BENCH_TASKS", 10000);
    if (wanted <= 0) {
        std::printf("scale run skipped (TESSEL_BENCH_TASKS=%d)\n\n", wanted);
        return;
    }
    const int count = affordableTasks(wanted);
    if (count <= 0) {
        std::printf("scale run skipped: no room for any task\n\n");
        return;
    }
    std::printf("Scale: %d tasks open at once (at most %d live worker threads; every live "
                "worker polls on the real clock every 200 ms)\n",
                count, kMaxLiveWorkers);
    const ScaleResult threads = inChild([count] { return measureThreads(count); });
    const ScaleResult tasks = inChild([count] { return measureTasks(count); });
    const ScaleResult simpleDesign = inChild([count] { return measureSimpleDesign(count); });
    std::printf("%-40s %8s %14s %14s %16s %16s\n", "", "count", "start/item", "close/item",
                "peak RSS/item", "RSS/item");
    for (const auto& [label, r] : {std::pair<const char*, const ScaleResult&>{"tasks", tasks},
                                   std::pair<const char*, const ScaleResult&>{"baseline: simple design", simpleDesign},
                                   std::pair<const char*, const ScaleResult&>{"baseline: bare boost::threads", threads}}) {
        if (r.error[0] != '\0') {
            std::printf("%-40s failed: %s\n", label, r.error);
            continue;
        }
        std::printf("%-40s %8d %14s %14s %12.1f KiB %12.1f KiB\n", label, r.count,
                    formatNs(r.startNsPerItem).c_str(), formatNs(r.closeNsPerItem).c_str(),
                    static_cast<double>(r.maxRssDeltaKiB) / r.count,
                    static_cast<double>(r.rssDeltaKiB) / r.count);
    }
    if (tasks.error[0] == '\0' && simpleDesign.error[0] == '\0' && simpleDesign.rssDeltaKiB > 0) {
        const double ratio = (static_cast<double>(tasks.rssDeltaKiB) / tasks.count) /
                             (static_cast<double>(simpleDesign.rssDeltaKiB) / simpleDesign.count);
        std::printf("resident per task against the simple design: %.2fx (target <= 1.1x: %s)\n", ratio,
                    ratio <= 1.1 ? "met" : "NOT met");
    }
    if (tasks.finishedItems > 0) {
        std::printf("(%d of the tasks ended at their first poll and stayed open without a thread, "
                    "to keep within %d threads)\n",
                    tasks.finishedItems, kMaxLiveThreads);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Every benchmark runs the same number of repetitions; only their
// aggregates are reported, and the summary compares the medians.
void registerBenchmarks() {
    using benchmark::RegisterBenchmark;
    // The table sizes of the query benchmarks; 10,000 threads not in a brief run.
    auto openTasks = [](benchmark::internal::Benchmark* b) {
        b->Arg(1)->Arg(1000);
        if (!brief()) {
            b->Arg(10000);
        }
        return b;
    };
    std::vector<benchmark::internal::Benchmark*> all = {
        RegisterBenchmark("BM_StartUntilWorkerRuns", BM_StartUntilWorkerRuns)
            ->UseManualTime()->Unit(benchmark::kMicrosecond),
        RegisterBenchmark("BM_Baseline_ParseAndThreadUntilRuns", BM_Baseline_ParseAndThreadUntilRuns)
            ->UseManualTime()->Unit(benchmark::kMicrosecond),
        RegisterBenchmark("BM_StartAndClose", BM_StartAndClose)->Unit(benchmark::kMicrosecond),
        RegisterBenchmark("BM_Baseline_ParseThreadJoin", BM_Baseline_ParseThreadJoin)
            ->Unit(benchmark::kMicrosecond),
        RegisterBenchmark("BM_Baseline_SimpleStartAndClose", BM_Baseline_SimpleStartAndClose)
            ->Unit(benchmark::kMicrosecond),
        openTasks(RegisterBenchmark("BM_GetProgress", BM_GetProgress)),
        openTasks(RegisterBenchmark("BM_Baseline_LockedMapLookup", BM_Baseline_LockedMapLookup)),
        RegisterBenchmark("BM_GetProgressDuringStarts", BM_GetProgressDuringStarts)
            ->UseManualTime()->Iterations(churnQueries()),
        RegisterBenchmark("BM_Baseline_LookupDuringThreads", BM_Baseline_LookupDuringThreads)
            ->UseManualTime()->Iterations(churnQueries()),
        RegisterBenchmark("BM_CloseWhilePolling", BM_CloseWhilePolling)
            ->UseManualTime()->Iterations(brief() ? 3 : 100)->Unit(benchmark::kMicrosecond),
        RegisterBenchmark("BM_Baseline_WakeAndJoin", BM_Baseline_WakeAndJoin)
            ->UseManualTime()->Iterations(brief() ? 3 : 100)->Unit(benchmark::kMicrosecond),
        RegisterBenchmark("BM_LogSiteBelowLevel", BM_LogSiteBelowLevel),
        RegisterBenchmark("BM_UnknownTaskQueryLogBelowLevel", BM_UnknownTaskQueryLogBelowLevel),
        RegisterBenchmark("BM_Baseline_LoggerRoundTrip", BM_Baseline_LoggerRoundTrip),
    };
    if (repetitions() > 1) {
        for (benchmark::internal::Benchmark* b : all) {
            b->Repetitions(repetitions())->ReportAggregatesOnly(true);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("tessel_duvu_bench: %u processors online\n\n", std::thread::hardware_concurrency());
    runScale();
    registerBenchmarks();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TaskPool::instance().resize(0);
    printSummary(reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
