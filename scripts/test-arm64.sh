#!/usr/bin/env bash
# Builds the library, the stand-ins, the tool and the C++ tests for 64-bit
# Arm (aarch64, preset "arm64") in build-arm64 and runs that ctest suite: on
# an x86-64 machine cross-built with Debian's g++-aarch64-linux-gnu and the
# :arm64 packages (cmake/aarch64-linux-gnu.cmake), every program run by
# qemu-user through binfmt_misc; on an aarch64 machine natively. Installs
# what it needs (scripts/setup.sh --platforms).
#
# Left out, as in scripts/test-i386.sh: the host-language tests (Python,
# Node.js, .NET: their runtimes here are x86-64 and cannot load an aarch64
# library) and the C and C++ examples, alone or in the README's order (the
# README builds them with the machine's own cc and c++). Under qemu-user (TESSEL_TEST_QEMU_USER=1)
# these few skip, each with its reason: the tests that cap the address space
# to make thread starts fail (qemu-user does not apply that limit) and the one
# that forks while other threads run (such a child of qemu-user can hang).
#
# Environment:
#   JOBS   parallel build and test jobs, default nproc
#
# Exit status 3: aarch64 programs cannot run here (the reason is said).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/arm64-emulation.sh
source scripts/lib/arm64-emulation.sh
jobs=${JOBS:-$(nproc)}
excluded='^(python_.*|node_.*|dotnet_.*|c_example|cpp_example|examples_in_readme_order)$'

case "$(uname -m)" in
  x86_64|aarch64) bash scripts/setup.sh --platforms ;;
esac
reason=$(arm64_emulation_unavailable)
if [ -n "$reason" ]; then
  echo "test-arm64.sh: cannot run aarch64 programs here: $reason"
  exit 3
fi

toolchain=()
if arm64_emulated; then
  toolchain=(--toolchain cmake/aarch64-linux-gnu.cmake)
  export TESSEL_TEST_QEMU_USER=1
  echo "arm64: under qemu-user ($(qemu-aarch64-static --version | head -n 1))"
fi
cmake --preset arm64 "${toolchain[@]}"
cmake --build --preset arm64 -j"$jobs"
echo "arm64: leaving out tests matching ${excluded}"
ctest --preset arm64 -j"$jobs" -E "${excluded}"
