#!/usr/bin/env bash
# Builds the project (preset "default", in build/) and runs the whole test
# suite, the API reference's build included.
#
# A binding whose programs are missing is left out, with one line saying
# so; ALL_BINDINGS=1 requires every binding instead (CI).
#
# Environment:
#   JOBS          parallel build and test jobs, default nproc
#   ALL_BINDINGS  1: configure fails when a binding's programs are missing
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
bindings=()
if [ "${ALL_BINDINGS:-0}" = 1 ]; then
  bindings=(-DTESSEL_DUVU_BINDING_PYTHON=ON -DTESSEL_DUVU_BINDING_NODE=ON -DTESSEL_DUVU_BINDING_DOTNET=ON)
fi
cmake --preset default "${bindings[@]}"
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"
