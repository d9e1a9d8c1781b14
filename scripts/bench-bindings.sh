#!/usr/bin/env bash
# The bindings' progress queries, and for Python and Node.js also their start
# and close of a conversion, against raw FFI calls of the same library
# (bench/bindings/): Python against ctypes, Node.js against koffi, .NET
# against [DllImport] under Mono and, where the .NET SDK is installed, on
# CoreCLR. Then each binding while tasks wait (waiting_python.py,
# waiting_node.js, WaitBench.cs): CPU above its idle, memory per open task
# and the end's latency, against the same tasks left to the raw library.
# Each whose runtime is present runs; the others are named as skipped. Not a
# pass/fail check of the figures: the exit status only says whether the
# programs ran.
#
# Usage: scripts/bench-bindings.sh [BUILD_DIR]   (default build-bench)
#   BUILD_DIR holds libtessel-duvu.so and the stand-ins; what the programs
#   need besides (koffi, TesselDuvu.dll) is made under BUILD_DIR/bench-bindings.
# Environment:
#   TESSEL_BENCH_BRIEF=1   a few calls each, to show that the programs run
#   TESSEL_BENCH_ROUNDS    rounds of the waiting programs (default 5)
#   TESSEL_BENCH_ONLY      a space-separated subset of: query start_close waiting
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-bench}" && pwd)
library=${build}/libtessel-duvu.so
[ -f "${library}" ] || { echo "bench-bindings.sh: no ${library}: build the library first" >&2; exit 1; }
work=${build}/bench-bindings
mkdir -p "${work}"
export PLINTH_LOG_LEVEL=0 TESSEL_DUVU_LIBRARY=${library}
only=" ${TESSEL_BENCH_ONLY:-query start_close waiting} "
# Whether program kind $1 (query, start_close, waiting) is to run.
wanted() { [[ "${only}" == *" $1 "* ]]; }

if command -v python3 >/dev/null 2>&1; then
  for program in query start_close waiting; do
    wanted "${program}" || continue
    PYTHONPATH=${PWD}/python PYTHONDONTWRITEBYTECODE=1 python3 "bench/bindings/${program}_python.py"
  done
else
  echo "python query, start+close, waiting: skipped (no python3)"
fi

if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  # koffi as the binding's lock file pins it, installed once into the build tree.
  modules=${build}/bindings/node/npm/node_modules
  if [ ! -d "${modules}/koffi" ]; then
    modules=${work}/npm/node_modules
    if [ ! -d "${modules}/koffi" ]; then
      mkdir -p "${work}/npm"
      cp bindings/node/package.json bindings/node/package-lock.json "${work}/npm/"
      (cd "${work}/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    fi
  fi
  for program in query start_close waiting; do
    wanted "${program}" || continue
    NODE_PATH=${modules} node "bench/bindings/${program}_node.js"
  done
else
  echo "node query, start+close, waiting: skipped (no node and npm)"
fi

if command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1; then
  mcs -nologo -warn:4 -warnaserror+ -optimize+ -define:TESSEL_DUVU_MCS -target:library \
      -out:"${work}/TesselDuvu.dll" bindings/dotnet/src/*.cs
  for program in QueryBench WaitBench; do
    mcs -nologo -warn:4 -warnaserror+ -optimize+ -target:exe -r:"${work}/TesselDuvu.dll" -r:System.Core.dll \
        -out:"${work}/${program}.exe" "bench/bindings/${program}.cs"
  done
  if wanted query; then LD_LIBRARY_PATH=${build} mono "${work}/QueryBench.exe"; fi
  if wanted waiting; then LD_LIBRARY_PATH=${build} mono "${work}/WaitBench.exe"; fi
else
  echo ".NET query, waiting (Mono): skipped (no mcs and mono)"
fi

if command -v dotnet >/dev/null 2>&1; then
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
  for program in QueryBench WaitBench; do
    dotnet build "bench/bindings/${program}.csproj" -c Release --artifacts-path "${work}/sdk" \
        -p:TreatWarningsAsErrors=true --nologo > "${work}/sdk-build.log" 2>&1 \
      || { cat "${work}/sdk-build.log"; exit 1; }
  done
  if wanted query; then LD_LIBRARY_PATH=${build} dotnet "${work}/sdk/bin/QueryBench/release/QueryBench.dll"; fi
  if wanted waiting; then LD_LIBRARY_PATH=${build} dotnet "${work}/sdk/bin/WaitBench/release/WaitBench.dll"; fi
else
  echo ".NET query, waiting (CoreCLR): skipped (no .NET SDK)"
fi
