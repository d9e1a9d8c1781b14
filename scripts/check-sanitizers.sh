#!/usr/bin/env bash
# Builds the project with clang under AddressSanitizer + UndefinedBehaviorSanitizer
# (preset "asan", build-asan) and under ThreadSanitizer (preset "tsan",
# build-tsan) and runs the ctest suite in each. Any sanitizer report fails the script: the runtimes stop the test
# on the first report, and the full test log is searched for reports as well.
#
# Environment:
#   SANITIZERS   which builds to run, default "asan tsan"
#   JOBS         parallel build and test jobs, default nproc
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --checkers

jobs=${JOBS:-$(nproc)}
sanitizers=${SANITIZERS:-asan tsan}

# How each build links the sanitizer runtime (shared for ASan/UBSan, static
# for TSan) is set by its preset and cmake/Sanitizers.cmake. The shared ASan
# runtime is preloaded into the unsanitized hosts below.
runtime_dir=$(clang++ -print-runtime-dir)

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1"
# The sanitizers are never silenced by a suppression file.
export LSAN_OPTIONS="print_suppressions=0"

say() { echo "check-sanitizers.sh: $*" >&2; }

# ThreadSanitizer sees an order between threads only where instrumented code
# makes it. Debian's libboost_thread is not instrumented, so the order its
# reference counts give (a worker's Boost state freed by the last of the
# worker and its boost::thread to let go of it) is invisible, and the release
# is reported as a race with the other side's last use. The TSan build links
# Boost.Thread built from Debian's Boost sources of this machine's version,
# with TSan, kept in the cache by compiler and version
# (scripts/lib/debian-sources.sh, the cache the portable and Windows builds share).
# A cache entry (scripts/lib/cache.sh): built in its temporary folder,
# installed there with DESTDIR, moved into place.
_tsan_boost_thread() {
    local prefix=$1 work=$cache_temp source
    source=$(boost_thread_source)
    mkdir -p "${work}/headers"
    ln -s /usr/include/boost "${work}/headers/boost"
    say "building Boost.Thread ${boost_upstream} with ThreadSanitizer"
    { cmake -S cmake/windows/boost-thread -B "${work}/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
          -DCMAKE_INSTALL_PREFIX="${prefix}" -DBOOST_THREAD_SOURCE="${source}" \
          -DBOOST_HEADERS="${work}/headers" -DBOOST_VERSION="${boost_upstream}" -Wno-dev &&
      cmake --build "${work}/build" -j"${jobs}" &&
      DESTDIR=${work} cmake --install "${work}/build"; } > "${work}/build.log" 2>&1 ||
      { cat "${work}/build.log" >&2; return 1; }
}
tsan_boost_thread() {
    local source_cache=${TESSEL_DUVU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessel-duvu}
    # shellcheck source=scripts/lib/debian-sources.sh
    source scripts/lib/debian-sources.sh
    local prefix
    prefix=${source_cache}/tsan/boost-thread-${boost_version}-clang$(clang++ -dumpversion)
    if ! cache_complete "${prefix}"; then
        cache_entry_staged "${prefix}" "${prefix}" _tsan_boost_thread "${prefix}"
    fi
    cache_complete "${prefix}" || return 1
    echo "${prefix}"
}

# Tests left out of a sanitized run, each for a reason of the sanitizer, not
# of the code under test:
#  - install_and_consume, c_example, cpp_example, examples_in_readme_order
#    (both): build an unsanitized C or C++ program against the (installed)
#    sanitized library, as the README does; the runtime refuses to load
#    behind it.
#  - python_binding, python_example, python_file_policy, python_poller (ASan): the interpreter is not sanitized; it runs on its
#    own afterwards with the ASan runtime preloaded and leak checking off
#    (the interpreter's own allocations at exit are not the library's).
#  - the same Python tests (TSan): clang 14's shared TSan runtime cannot be
#    preloaded (it crashes at start-up), so the interpreter cannot load the
#    sanitized library at all.
#  - dotnet_* and node_* (ASan): the Mono runtime and Node.js are not
#    sanitized; like the interpreter, they run afterwards with the ASan
#    runtime preloaded and leak checking off (the runtimes' own allocations
#    at exit are not the library's).
#  - dotnet_* and node_* (TSan): the shared TSan runtime cannot be preloaded
#    (as for python_binding), so neither runtime can load the sanitized
#    library; the tsan preset does not build those bindings at all.
#  - python_venv_install (both): the interpreters of the fresh virtual
#    environment (pip, and the installed package's check) load the
#    sanitized library without its runtime preloaded, which the runtime
#    refuses; python_binding covers the same code preloaded.
asan_excluded='^(install_and_consume|c_example|cpp_example|examples_in_readme_order|python_binding|python_example|python_file_policy|python_poller|python_venv_install|dotnet_.*|node_.*)$'
tsan_excluded='^(install_and_consume|c_example|cpp_example|examples_in_readme_order|python_binding|python_example|python_file_policy|python_poller|python_venv_install|dotnet_.*|node_.*)$'
# Tests of unsanitized hosts, run in the ASan build with the runtime preloaded.
preloaded='^(python_binding|python_example|python_file_policy|python_poller|dotnet_.*|node_.*)$'

# Patterns of a sanitizer report in any test's output.
report_pattern='ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: ThreadSanitizer|ERROR: ThreadSanitizer|FATAL: ThreadSanitizer|runtime error:|SUMMARY: (Address|Leak|Thread|UndefinedBehavior)Sanitizer'

# Fails when the last ctest run in $1 printed a sanitizer report.
check_log() {
    local name=$1 dir=$2
    local log="${dir}/Testing/Temporary/LastTest.log"
    if [ -f "${log}" ] && grep -Eq "${report_pattern}" "${log}"; then
        echo "${name}: sanitizer report in the test output:" >&2
        grep -En -B2 -A30 "${report_pattern}" "${log}" | head -200 >&2
        return 1
    fi
}

run_one() {
    local name=$1 dir=$2 excluded=$3
    shift 3
    echo "=== ${name}: preset ${name} in ${dir}"
    mkdir -p "${dir}"
    cmake --preset "${name}" "$@" > "${dir}/configure.log" 2>&1 \
        || { cat "${dir}/configure.log"; return 1; }
    cmake --build --preset "${name}" -j"${jobs}" || return 1
    local status=0
    echo "${name}: leaving out tests matching ${excluded}"
    ctest --preset "${name}" -j"${jobs}" -E "${excluded}" || status=$?
    check_log "${name}" "${dir}" || status=1
    if [ "${name}" = asan ] && ! ctest --preset "${name}" -N -R "${preloaded}" | grep -q 'Total Tests: 0'; then
        echo "${name}: tests matching ${preloaded} with the ASan runtime preloaded"
        LD_PRELOAD="${runtime_dir}/libclang_rt.asan-x86_64.so" ASAN_OPTIONS="${ASAN_OPTIONS}:detect_leaks=0" \
            ctest --preset "${name}" -j"${jobs}" -R "${preloaded}" || status=$?
        check_log "${name}" "${dir}" || status=1
    fi
    if [ "${status}" -ne 0 ]; then
        echo "${name}: FAILED" >&2
        return 1
    fi
    echo "${name}: clean"
}

failed=0
for s in ${sanitizers}; do
    case "$s" in
        asan) run_one asan build-asan "${asan_excluded}" || failed=1 ;;
        tsan)
            boost=$(tsan_boost_thread) || { echo "tsan: FAILED (no Boost.Thread built with TSan)" >&2; failed=1; continue; }
            run_one tsan build-tsan "${tsan_excluded}" -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON \
                -DBoost_DIR="${boost}/lib/cmake/Boost" || failed=1 ;;
        *) echo "unknown sanitizer build: $s" >&2; exit 2 ;;
    esac
done
exit "${failed}"
