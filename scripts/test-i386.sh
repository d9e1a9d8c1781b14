#!/usr/bin/env bash
# Builds the library, the stand-ins, the tool and the C++ tests for 32-bit x86
# (i386, preset "i386") in build-i386 and runs that ctest suite. Needs the i386 packages of
# scripts/setup.sh --platforms (multiarch jansson, Boost.Thread, GoogleTest, g++-12-multilib).
#
# Left out: the host-language tests whose interpreter or runtime loads the
# library into its own process (Python, Node.js, .NET): those runtimes are
# 64-bit here and cannot load an i386 library. The tool's tests stay in:
# they run the 32-bit tessel-convert as a child process, as does the
# command-line example (cli_example). The C and C++ examples are left out, and so is the run of every
# example in the README's order (examples_in_readme_order), which builds them:
# the README builds them with the machine's own 64-bit cc and c++. The preset builds
# neither the Node.js nor the .NET binding; the Python package is installed
# (the install test looks for it) but not loaded.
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
excluded='^(python_.*|node_.*|dotnet_.*|c_example|cpp_example|examples_in_readme_order)$'

cmake --preset i386
cmake --build --preset i386 -j"$jobs"
echo "i386: leaving out tests matching ${excluded}"
ctest --preset i386 -j"$jobs" -E "${excluded}"
