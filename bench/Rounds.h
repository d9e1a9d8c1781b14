#pragma once
// Figures taken in fresh processes, in rounds: the program runs itself once
// for every kind of measurement in each round (which kind goes first
// rotates), each process printing its figures on one line; the ratios are
// taken within a round and reported with their spread.
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// TESSEL_BENCH_BRIEF=1: a brief run, only to show that the program runs.
bool brief();

// Rounds to run: TESSEL_BENCH_PAIRS (default `fallback`), two when
// TESSEL_BENCH_BRIEF=1.
int roundsFromEnvironment(int fallback);

// Runs this program with the argument `mode`; the numbers it printed, or
// an empty list when it failed or printed none.
std::vector<double> measureInChild(const char* self, const char* mode);

double median(std::vector<double> values);

// The ratios of `figures` to `base`, round by round: their median, quartiles
// and range, after "against the <against> <base's median> <unit>", and
// whether the median meets `target` (none when 0).
void printRatio(const std::string& against, const std::vector<double>& figures,
                const std::vector<double>& base, double target, double unitNs = 1e3,
                const char* unit = "us");

}  // namespace bench
