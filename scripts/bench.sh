#!/usr/bin/env bash
# Builds the benchmarks in Release (preset "bench", build-bench) and runs them: a scale run
# with many tasks open at once, then every benchmark next to its baseline,
# then a summary of medians against the targets; then, in fresh processes,
# the first call against the fair floor (tessel_duvu_first_call) and the
# query's tail under the library's churn against a churn of the simple
# design (tessel_duvu_query_tail), each a ratio with its spread; then the
# bindings against raw FFI calls (scripts/bench-bindings.sh). Not a pass/fail check: the exit
# status only reports whether the programs ran.
#
# Environment:
#   TESSEL_BENCH_TASKS        tasks of the scale run (default 10000, 0 skips it)
#   TESSEL_BENCH_REPETITIONS  repetitions of each benchmark (default 5)
#   TESSEL_BENCH_CPUS         three processors for the pinned query-tail cases ("4,5,6";
#                             default the first three this process may use)
#   TESSEL_BENCH_PAIRS        rounds of fresh processes for the first call (default 40)
#                             and the query tail (default 9)
#   JOBS                      parallel build jobs, default nproc
# Further arguments go to the benchmark program (e.g. --benchmark_filter=Start).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --checkers

jobs=${JOBS:-$(nproc)}
build=build-bench
mkdir -p "${build}"
cmake --preset bench > "${build}/configure.log" 2>&1 \
    || { cat "${build}/configure.log"; exit 1; }
cmake --build --preset bench -j"${jobs}" --target tessel_duvu_bench tessel_duvu_first_call tessel_duvu_query_tail tessel-duvu

echo "machine: $(nproc) processors, $(uname -sr)"
{
  "${build}/bench/tessel_duvu_bench" "$@" 2>&1
  echo
  "${build}/bench/tessel_duvu_first_call" 2>&1
  echo
  "${build}/bench/tessel_duvu_query_tail" 2>&1
  echo
  bash scripts/bench-bindings.sh "${build}" 2>&1
} | tee "${build}/bench-results.txt"
echo "results kept in ${build}/bench-results.txt"
