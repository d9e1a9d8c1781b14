#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset "fuzz", build-fuzz) and runs each for a
# bounded time on a copy of its seed corpus, all three side by side. Any crash,
# sanitizer report, failed check, leak, time-out or out-of-memory fails the
# script; the input that caused it is kept in build-fuzz/artifacts/<target>/.
#
# Environment:
#   FUZZ_SECONDS   run time per target, default 60
#   FUZZ_TARGETS   which targets, default "fuzz_arguments fuzz_utf16 fuzz_unite"
#   JOBS           parallel build jobs, default nproc
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --checkers

seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-fuzz_arguments fuzz_utf16 fuzz_unite}
jobs=${JOBS:-$(nproc)}
build=build-fuzz

mkdir -p "${build}"
cmake --preset fuzz > "${build}/configure.log" 2>&1 \
    || { cat "${build}/configure.log"; exit 1; }
# Only the fuzzers: the product itself is not linked in this build.
cmake --build --preset fuzz -j"${jobs}" --target ${targets}

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

declare -A pids
for target in ${targets}; do
    mkdir -p "${work}/${target}/corpus" "${work}/${target}/artifacts"
    cp fuzz/corpus/"${target}"/* "${work}/${target}/corpus/"
    "${build}/fuzz/${target}" \
        -max_total_time="${seconds}" \
        -timeout=10 \
        -rss_limit_mb=2048 \
        -print_final_stats=1 \
        -artifact_prefix="${work}/${target}/artifacts/" \
        "${work}/${target}/corpus" > "${work}/${target}/log" 2>&1 &
    pids[${target}]=$!
done

failed=0
for target in ${targets}; do
    status=0
    wait "${pids[${target}]}" || status=$?
    log="${work}/${target}/log"
    if [ "${status}" -ne 0 ] || [ -n "$(ls -A "${work}/${target}/artifacts")" ]; then
        echo "${target}: FAILED (exit ${status})" >&2
        tail -60 "${log}" >&2
        mkdir -p "${build}/artifacts/${target}"
        cp "${work}/${target}"/artifacts/* "${build}/artifacts/${target}/" 2>/dev/null || true
        cp "${log}" "${build}/artifacts/${target}/log"
        echo "${target}: inputs and log kept in ${build}/artifacts/${target}/" >&2
        failed=1
    else
        runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "${log}" | grep -Eo '[0-9]+$' || echo "?")
        cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "${log}" | tail -1 || true)
        echo "${target}: clean, ${runs} inputs in ${seconds} s (${cov})"
    fi
done
exit "${failed}"
