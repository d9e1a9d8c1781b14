#!/usr/bin/env bash
# Builds the test programs with gcc (preset "memcheck": build-memcheck, Debug) and runs each
# whole under valgrind memcheck: the unit tests, and the end-to-end tests that
# drive the built libtessel-duvu.so with the stand-in converter and logger.
# Any invalid access, use of undefined memory, or definitely/indirectly lost
# block fails the script, as does any failing test.
#
# Environment:
#   MEMCHECK_PROGRAMS  which test programs, default "unit_tests e2e_tests unload_tests"
#   JOBS               parallel build jobs, default nproc
#   MEMCHECK_JOBS      processes under valgrind at once, default nproc
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --checkers

jobs=${JOBS:-$(nproc)}
build=build-memcheck
root=$(pwd)
programs=${MEMCHECK_PROGRAMS:-unit_tests e2e_tests unload_tests}

mkdir -p "${build}"
cmake --preset memcheck > "${build}/configure.log" 2>&1 \
    || { cat "${build}/configure.log"; exit 1; }
cmake --build --preset memcheck -j"${jobs}" --target ${programs}

valgrind_args=(
    --tool=memcheck
    --error-exitcode=1
    --leak-check=full
    --errors-for-leak-kinds=definite,indirect
    --show-leak-kinds=definite,indirect
    --track-origins=yes
    --num-callers=40
    # Threads take turns fairly: a test that spins on a query must not
    # starve the worker it waits for.
    --fair-sched=yes
)

# Left out, for a reason of valgrind: it runs one thread at a time, so the
# sixteen-thread stress test (Stress.*) neither interleaves nor ends in
# reasonable time there (two minutes); the ASan and TSan builds run it.
# The fork tests (Fork.*) neither: valgrind checks every forked child for
# leaks as it exits, and a child's heap still holds what the parent's other
# threads, gone in the child, had on their stacks.
gtest_filter='-Stress.*:Fork.*'

# The same environment ctest gives these programs.
export GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0
export PLINTH_LOG_LEVEL=0

# Valgrind runs one thread of a process at a time, so the programs run side by
# side, up to one process per processor (MEMCHECK_JOBS). Each keeps its own
# output and valgrind log and runs its tests in its own order, as it does
# alone; the summaries are printed in order once all are done.
processes=${MEMCHECK_JOBS:-$(nproc)}

# memcheck_one PROGRAM BINARY: runs the program under valgrind; its exit
# status is kept in PROGRAM.status.
memcheck_one() {
    local program=$1 binary=$2 status=0
    (cd "$(dirname "${binary}")" && valgrind "${valgrind_args[@]}" --log-file="${root}/${build}/${program}.memcheck.log" \
        "./${program}" --gtest_color=no --gtest_filter="${gtest_filter}") > "${build}/${program}.out" 2>&1 || status=$?
    echo "${status}" > "${build}/${program}.status"
}

failed=0
names=()
for program in ${programs}; do
    binary=$(find "${build}/tests" -type f -name "${program}" -perm -u+x | head -1)
    if [ -z "${binary}" ]; then
        echo "${program}: not built" >&2
        failed=1
        continue
    fi
    rm -f "${build}/${program}.status"
    while [ "$(jobs -rp | wc -l)" -ge "${processes}" ]; do
        wait -n || true
    done
    echo "memcheck: starting ${program}"
    memcheck_one "${program}" "${binary}" &
    names+=("${program}")
done
wait

for name in "${names[@]}"; do
    log="${root}/${build}/${name}.memcheck.log"
    status=$(cat "${build}/${name}.status" 2>/dev/null || echo "none (did not finish)")
    echo "=== memcheck: ${name}"
    tail -3 "${build}/${name}.out"
    if [ "${status}" != 0 ] || grep -Eq 'definitely lost: [1-9]|indirectly lost: [1-9]|Invalid (read|write|free)|uninitialised' "${log}"; then
        echo "${name}: FAILED under memcheck (exit ${status}); log ${log}" >&2
        grep -E '^\[  FAILED' "${build}/${name}.out" >&2 || true
        sed -n '/ERROR SUMMARY\|definitely lost\|indirectly lost\|Invalid\|uninitialised/,+25p' "${log}" | head -150 >&2
        failed=1
    else
        grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|All heap blocks were freed' "${log}" | sed 's/^==[0-9]*== /  /'
        echo "${name}: clean"
    fi
done
exit "${failed}"
