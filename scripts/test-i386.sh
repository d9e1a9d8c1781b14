#!/usr/bin/env bash
# Builds the library, the stand-ins, the tool and the C++ tests for 32-bit x86
# (i386) in build-i386 and runs that ctest suite. Needs the i386 packages of
# scripts/setup.sh (multiarch jansson, Boost.Thread, GoogleTest, g++-multilib).
#
# Left out: the host-language tests whose interpreter or runtime loads the
# library into its own process (Python, Node.js, .NET): those runtimes are
# 64-bit here and cannot load an i386 library. The tool's tests stay in:
# they run the 32-bit tessel-convert as a child process.
#
# Environment:
#   JOBS   parallel build and test jobs, default nproc
set -euo pipefail
cd "$(dirname "$0")/.."

# The 32-bit programs run natively only on an x86-64 (or x86) processor.
machine=$(uname -m)
if [ "$machine" != x86_64 ] && [ "$machine" != i686 ]; then
  echo "test-i386.sh: skipped: the i386 build runs only on an x86 or x86-64 machine; this one is ${machine}"
  exit 0
fi
jobs=${JOBS:-$(nproc)}
excluded='^(python_.*|node_.*|dotnet_.*)$'

cmake -S . -B build-i386 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i386-linux-gnu.cmake" \
  -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF
cmake --build build-i386 -j"$jobs"
echo "i386: leaving out tests matching ${excluded}"
ctest --test-dir build-i386 --output-on-failure -j"$jobs" --timeout 300 -E "${excluded}"
