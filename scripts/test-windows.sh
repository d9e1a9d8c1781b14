#!/usr/bin/env bash
# Builds the library, the stand-ins, the tool and the C++ tests for Windows,
# 64-bit (x64) and 32-bit (x86), with MinGW-w64, and runs that ctest suite
# under wine. Installs what it needs (cross compilers, wine); builds
# jansson, Boost.Thread and GoogleTest for Windows from Debian's sources and
# keeps them, by version, in a cache, so a later run builds them no more.
#
#   bash scripts/test-windows.sh            both architectures
#   ARCHS=x86_64 bash scripts/test-windows.sh
#   bash scripts/test-windows.sh --build-only
#                                           only the builds, no wine, no tests
#                                           (what scripts/release.sh packs)
#
# Builds go to build-windows/<arch>; one wine prefix, build-windows/wine,
# serves both (never the one in the home folder).
#
# Environment:
#   ARCHS             architectures, default "x86_64 i686"
#   JOBS              parallel build and test jobs, default 6
#   TESSEL_DUVU_CACHE the cache, default ${XDG_CACHE_HOME:-~/.cache}/tessel-duvu
#   CTEST_ARGS        more arguments for ctest (e.g. "-R unit")
#   BINDINGS          the bindings whose suites then run under wine (see
#                     scripts/test-windows-bindings.sh), default "node dotnet"
#   TESSEL_DUVU_WINDOWS_BUILD_ONLY=1  as --build-only
#
# Exit status 3: the packages it needs could not be installed (nothing built).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_only=${TESSEL_DUVU_WINDOWS_BUILD_ONLY:-0}
for arg in "$@"; do
  case "$arg" in
    --build-only) build_only=1 ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    *) echo "test-windows.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

# wine runs Windows programs on x86 processors only (x64 ones on x86-64).
machine=$(uname -m)
if [ "$machine" != x86_64 ]; then
  echo "test-windows.sh: skipped: wine runs the Windows builds only on an x86-64 machine; this one is ${machine}"
  exit 0
fi

archs=${ARCHS:-"x86_64 i686"}
jobs=${JOBS:-6}
cache=${TESSEL_DUVU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessel-duvu}/windows
# The sources, shared with scripts/portable-build.sh (scripts/lib/debian-sources.sh).
source_cache=$(dirname "$cache")
builds=$root/build-windows
mkdir -p "$cache" "$builds"
# The build's date (the manual page's, the version resources') is the last
# commit's, as in scripts/release.sh, which builds build-windows/ first: the
# suite then reuses those builds instead of building everything again.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

say() { echo "test-windows.sh: $*" >&2; }

# --- Packages -------------------------------------------------------------
# The posix thread model of the cross compilers: the win32 one lacks
# std::thread in GCC 12. wine32 runs the x86 programs; Boost's headers and
# GoogleTest's sources come from the machine's own packages. LLVM's dlltool
# makes the import libraries for MSVC linkers, which lld-link and clang for
# the MSVC targets link against in the release's test.
packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          libboost1.74-dev googletest libjansson-dev cmake pkg-config dpkg-dev xz-utils
          llvm clang lld)
[ "$build_only" = 1 ] || packages+=(wine wine64 wine32:i386)
installed() {
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -qx 'install ok installed'
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    say "${missing[*]} missing, and installing them needs root (or sudo without a password)"
    exit 3
  fi
  say "installing ${missing[*]}"
  # (i386 packages: wine32, not needed for the builds alone.)
  if [ "$build_only" != 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  if ! { $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq &&
          DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
            --no-install-recommends "${missing[@]}"; }; then
    say "could not install ${missing[*]} (apt-get failed, see above)"
    exit 1
  fi
fi

# --- Sources of the dependencies -----------------------------------------
# shellcheck source=scripts/lib/debian-sources.sh
source "$root/scripts/lib/debian-sources.sh"
gtest_version=$(version_of googletest)

# --- Dependencies, built once per version --------------------------------
# Each lands in <cache>/<arch>/<name>-<version>-<compiler> (its files name
# that place): a cache entry (scripts/lib/cache.sh), built in its temporary
# folder and installed there with DESTDIR, then moved into place; two runs
# at once build it once.
# shellcheck source=scripts/lib/cache.sh
source "$root/scripts/lib/cache.sh"
build_dependency() {  # build_dependency PREFIX BUILDER TRIPLET
  if ! cache_complete "$1"; then
    cache_entry_staged "$1" "$1" _build_dependency "$@"
  fi
}
_build_dependency() {
  say "building $(basename "$1") for $3"
  "$2" "$1" "$3" "$cache_temp/build"
}
cmake_dependency() {
  local prefix=$1 triplet=$2 source=$3 work=$4
  shift 4
  rm -rf "$work"
  cmake -S "$source" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" > "$work.log" 2>&1 ||
    { cat "$work.log"; return 1; }
  cmake --build "$work" -j"$jobs" >> "$work.log" 2>&1 || { cat "$work.log"; return 1; }
  DESTDIR=$cache_temp cmake --install "$work" >> "$work.log" 2>&1 || { cat "$work.log"; return 1; }
}
build_jansson() {
  local source
  source=$(jansson_source)
  cmake_dependency "$1" "$2" "$source" "$3" -DJANSSON_BUILD_DOCS=OFF \
    -DJANSSON_EXAMPLES=OFF -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_BUILD_SHARED_LIBS=OFF
}
build_boost_thread() {
  local headers=$3.headers source
  source=$(boost_thread_source)
  mkdir -p "$headers" && ln -sfn /usr/include/boost "$headers/boost"
  cmake_dependency "$1" "$2" "$root/cmake/windows/boost-thread" "$3" \
    -DBOOST_THREAD_SOURCE="$source" -DBOOST_HEADERS="$headers" \
    -DBOOST_VERSION="$boost_upstream" || return 1
  rm -rf "$headers"
}
build_googletest() {
  cmake_dependency "$1" "$2" /usr/src/googletest "$3"
}

# --- Wine -----------------------------------------------------------------
# shellcheck source=scripts/lib/wine-prefix.sh
source "$root/scripts/lib/wine-prefix.sh"
trap stop_wine EXIT

# --- Build and test --------------------------------------------------------
compiler_tag() { "$1"-g++-posix -dumpversion | tr -c 'A-Za-z0-9.\n' - ; }
status=0
dll_dirs=()
[ "$build_only" = 1 ] || start_wine "$builds/wineserver.log"
for arch in $archs; do
  triplet=$arch-w64-mingw32
  tag=$(compiler_tag "$triplet")
  deps=$cache/$arch
  mkdir -p "$deps"
  jansson=$deps/jansson-$jansson_version-gcc$tag
  boost=$deps/boost-thread-$boost_version-gcc$tag
  gtest=$deps/googletest-$gtest_version-gcc$tag
  build_dependency "$jansson" build_jansson "$triplet"
  build_dependency "$boost" build_boost_thread "$triplet"
  build_dependency "$gtest" build_googletest "$triplet"

  build=$builds/$arch
  say "${arch}: building in ${build}"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" \
    -DTESSEL_DUVU_WINDOWS_DEPS="$jansson;$boost;$gtest" \
    -DTESSEL_DUVU_WINEPREFIX="$WINEPREFIX" \
    -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
  cmake --build "$build" -j"$jobs"
  if [ "$build_only" = 1 ]; then
    say "${arch}: built in ${build}/bin"
    continue
  fi
  say "${arch}: running the suite under wine"
  # shellcheck disable=SC2086
  if ! ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 ${CTEST_ARGS:-}; then
    # Wine on a busy machine has been seen to stall one call for minutes (an
    # open of NUL, of a named pipe) that Windows answers at once. The failed
    # tests run once more, one at a time; only a second failure fails the
    # suite, so a test that fails for a reason of its own still does.
    say "${arch}: the failed tests once more, one at a time"
    # shellcheck disable=SC2086
    if ! ctest --test-dir "$build" --output-on-failure --rerun-failed --timeout 300 ${CTEST_ARGS:-}; then
      status=1
    fi
  fi
  dll_dirs+=("$arch=$build/bin")
done
# The Node.js and .NET bindings' suites under the same prefix and server,
# against the DLLs just built.
if [ "$build_only" != 1 ] && [ -z "${CTEST_ARGS:-}" ]; then
  bash scripts/test-windows-bindings.sh "${dll_dirs[@]}" || status=1
fi
exit $status
