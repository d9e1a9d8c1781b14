#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
#
#   bash scripts/setup.sh              what the default build, the main job (scripts/demo.sh)
#                                      and the test suite (scripts/test.sh) need: compilers,
#                                      CMake, jansson, Boost.Thread, GoogleTest, doxygen,
#                                      Python, Node.js and Mono for the bindings
#   bash scripts/setup.sh --platforms  also the other platforms' toolchains: i386 multilib,
#                                      the aarch64 cross compiler and qemu-user, MinGW-w64
#                                      and wine (scripts/test-i386.sh, test-arm64.sh,
#                                      test-windows.sh)
#   bash scripts/setup.sh --checkers   also what the checkers need (sanitizers, fuzzing,
#                                      memcheck, benchmarks)
#   bash scripts/setup.sh --release    also what scripts/release.sh and its install test
#                                      need (lintian, and the i386, aarch64 and MinGW-w64
#                                      toolchains without wine); options combine
#
# Each option also installs ccache, which every build of the project then
# compiles through (cmake/CompilerCache.cmake): they all rebuild the same
# sources in many build folders.
set -euo pipefail

checkers=0
release=0
platforms=0
for arg in "$@"; do
  case "$arg" in
    --checkers) checkers=1 ;;
    --release) release=1 ;;
    --platforms) platforms=1 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

# Building the library, the stand-ins, the tool and the C++ tests.
build_packages=(
  build-essential cmake pkg-config
  libjansson-dev libboost-thread-dev
  libgtest-dev libgmock-dev googletest
  # The replay of the fuzzers' stored inputs reads them with LLVM's
  # FuzzedDataProvider.h, which clang's runtime package carries.
  libclang-rt-dev
)
# The C header's API reference, built with every warning an error by the tests.
docs_packages=(
  doxygen
)
# The command-line tool's tests: its manual page through groff, its zsh
# completion through zsh.
tool_packages=(
  groff-base zsh
)
# The Python binding and its tests.
python_packages=(
  python3 python3-venv python3-setuptools python3-wheel
  python3-pip-whl python3-setuptools-whl python3-wheel-whl
  mypy
)
# The Node.js binding and its tests: Node.js 18 or later with npm. Debian's
# packages only when no such node is there: a newer Node.js that is already
# installed brings its own npm, which Debian's npm would clash with.
node_packages=()
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "${node_major}" -lt 18 ] || ! command -v npm >/dev/null 2>&1; then
  node_packages=(nodejs npm)
fi
# The .NET binding, built and tested with Mono.
dotnet_packages=(
  mono-mcs mono-runtime
)
# The 32-bit (i386) build of the library and its tests. The compiler's own
# multilib package (g++-12-multilib on Debian 12): the unversioned
# g++-multilib cannot be installed beside the aarch64 cross compiler.
# The version is the installed gcc's, else that of the gcc that Debian's
# g++ depends on (a fresh machine).
gcc_major=$(gcc -dumpversion 2>/dev/null | cut -d. -f1 ||
            apt-cache depends g++ 2>/dev/null | sed -n 's/^ *Depends: g++-\([0-9][0-9]*\)$/\1/p' | head -n 1 || true)
i386_packages=(
  "g++-${gcc_major:-12}-multilib"
  libjansson-dev:i386 libboost-thread-dev:i386 libgtest-dev:i386 libgmock-dev:i386
)
# The 64-bit Arm (aarch64) build and its tests (scripts/test-arm64.sh): on
# an x86-64 machine the cross compiler, the :arm64 libraries and qemu-user;
# an aarch64 machine builds natively with the packages above.
arm64_packages=()
if [ "$(uname -m)" = x86_64 ]; then
  arm64_packages=(
    g++-aarch64-linux-gnu qemu-user-static
    libjansson-dev:arm64 libboost-thread-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  )
fi
# The Windows builds (scripts/test-windows.sh, which installs these itself
# when they are missing): MinGW-w64 with the posix thread model, LLVM's
# tools for the MSVC import libraries, wine for the x64 and x86 tests.
windows_packages=()
windows_test_packages=()
if [ "$(uname -m)" = x86_64 ]; then
  windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix llvm clang lld dpkg-dev xz-utils)
  windows_test_packages=(wine wine64 wine32:i386)
fi
# The checkers: clang (its sanitizer and fuzzing runtimes are among the build
# packages), memcheck, benchmarks; the ThreadSanitizer build's Boost.Thread is
# built from Debian's Boost source package (xz-compressed).
checker_packages=(
  clang valgrind libbenchmark-dev xz-utils
)

# The release: Debian packages made by CPack (dpkg-shlibdeps, file) and
# checked by lintian; the wheels are built from Debian's python3 with its
# setuptools and wheel (python_packages above). It also builds for i386,
# arm64 and Windows, with those platforms' toolchains (below).
release_packages=(
  dpkg-dev file lintian
)

# The compiler cache of the builds the options bring (cmake/CompilerCache.cmake).
ccache_packages=(
  ccache
)

packages=("${build_packages[@]}" "${docs_packages[@]}" "${tool_packages[@]}" "${python_packages[@]}"
          "${node_packages[@]}" "${dotnet_packages[@]}")
[ "$platforms" -eq 1 ] || [ "$release" -eq 1 ] || [ "$checkers" -eq 1 ] &&
  packages+=("${ccache_packages[@]}")
[ "$platforms" -eq 1 ] || [ "$release" -eq 1 ] &&
  packages+=("${i386_packages[@]}" "${arm64_packages[@]}" "${windows_packages[@]}")
[ "$platforms" -eq 1 ] && packages+=("${windows_test_packages[@]}")
[ "$checkers" -eq 1 ] && packages+=("${checker_packages[@]}")
[ "$release" -eq 1 ] && packages+=("${release_packages[@]}")

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# Multiarch packages (name:i386, name:arm64) need the architecture enabled first.
for p in "${packages[@]}"; do
  if [[ "$p" == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${p#*:}"; then
    $SUDO dpkg --add-architecture "${p#*:}"
  fi
done

# A name without an architecture means the machine's own (or an
# architecture-independent package): a foreign (:i386) copy does not count.
native=$(dpkg --print-architecture)
installed() {
  local name=$1 arch_pattern="${native}|all"
  [[ "$name" == *:* ]] && arch_pattern='.*'
  dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null |
    grep -Eq "^install ok installed (${arch_pattern})\$"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
