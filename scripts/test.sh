#!/usr/bin/env bash
# Builds the project (preset "default", in build/) and runs the whole test
# suite, the API reference's build included.
#
# Environment:
#   JOBS   parallel build and test jobs, default nproc
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake --preset default
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"
