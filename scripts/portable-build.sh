#!/usr/bin/env bash
# Builds the Linux binaries that every artifact but the Debian packages
# carries, so that they run on any glibc Linux from Debian 11 on with nothing
# else installed: inside a minimal Debian 11 system (glibc 2.31, GCC 10),
# with jansson and Boost.Thread built there from Debian 11's source packages,
# position-independent, and linked in with none of their symbols exported.
# The C and C++ runtime (libc, libstdc++, libgcc_s) stay shared, at the
# versions Debian 11 has: docs/installing.md says why.
#
#   bash scripts/portable-build.sh TREE STANDINS [TREE_DEBUG STANDINS_DEBUG]
#
# installs the relocatable install tree (lib/, run paths from $ORIGIN,
# stripped) into TREE and the stand-ins' component into STANDINS, every ELF
# file of them from the Debian 11 system, their debugging information split
# off there (scripts/split-debug.sh: usr/lib/debug/.build-id/, put into
# TREE_DEBUG and STANDINS_DEBUG when given), then checks both: the library exports the six entry points only, and no binary needs a
# library or symbol version beyond the baseline (tests/release/check_manylinux.py).
#
# The Debian 11 system, its CMake (this machine's, with the libraries it
# runs on) and the dependencies are kept in the cache and made once; the
# project is built anew each run, in build-portable/.
#
# Environment:
#   TESSEL_DUVU_CACHE    the cache, default ${XDG_CACHE_HOME:-~/.cache}/tessel-duvu
#                        (this script's part: portable/)
#   PORTABLE_ARCH        the Debian architecture to build for, default this machine's
#   JOBS                 parallel build jobs, default up to 6
#
# Exit status 3: no Debian 11 system can be made or entered here (the reason
# is said); 1: the build or a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 2 ] || [ $# -eq 4 ] || { echo "usage: scripts/portable-build.sh TREE STANDINS [TREE_DEBUG STANDINS_DEBUG]" >&2; exit 2; }
tree=$1 standins=$2 tree_debug=${3:-} standins_debug=${4:-}

say() { echo "portable-build.sh: $*" >&2; }
# shellcheck source=scripts/debian-system.sh
source "$root/scripts/debian-system.sh"

arch=${PORTABLE_ARCH:-$(dpkg --print-architecture)}
jobs=${JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
cache=${TESSEL_DUVU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessel-duvu}/portable
# The suffix names what the system was made with: change it with the list.
system=$cache/debian11-$arch-1
build=$root/build-portable
started=$SECONDS

reason=$(system_unavailable)
if [ -n "$reason" ]; then
  say "no Debian 11 system: $reason"
  exit 3
fi
if ! debian_system "$system" bullseye "$arch" build-essential pkg-config libboost1.74-dev; then
  say "no Debian 11 system: $system_failure"
  exit 3
fi

# --- CMake: Debian 11's is older than the project needs, so this machine's
# runs there, on its own copies of the libraries it needs and their loader.
cmake_version=$(cmake --version | sed -n 's/^cmake version //p')
cmake_home=/opt/cmake-$cmake_version
if [ ! -f "$system$cmake_home/.complete" ]; then
  say "copying this machine's CMake $cmake_version into the Debian 11 system"
  stage=$system$cmake_home
  $SUDO rm -rf "$stage"
  $SUDO mkdir -p "$stage/bin" "$stage/lib" "$stage/share"
  cmake_binary=$(command -v cmake)
  $SUDO cp "$cmake_binary" "$stage/bin/cmake.real"
  $SUDO cp -r "$(dirname "$(dirname "$(readlink -f "$cmake_binary")")")/share/cmake-${cmake_version%.*}" "$stage/share/"
  loader=
  while read -r name arrow path _; do
    if [ "$arrow" = "=>" ] && [ -f "$path" ]; then
      $SUDO cp -L "$path" "$stage/lib/"
    elif [[ "$name" == /* ]]; then
      loader=$(basename "$name")
      $SUDO cp -L "$name" "$stage/lib/"
    fi
  done < <(ldd "$cmake_binary")
  [ -n "$loader" ] || { say "ldd names no loader for $cmake_binary"; exit 1; }
  # CMake finds its modules from the name it was started by (--argv0): the
  # wrapper's, which is then also the command its build files run.
  printf '#!/bin/sh\nexec %s/lib/%s --library-path %s/lib --argv0 "$0" %s/bin/cmake.real "$@"\n' \
    "$cmake_home" "$loader" "$cmake_home" "$cmake_home" | $SUDO tee "$stage/bin/cmake" >/dev/null
  $SUDO chmod 755 "$stage/bin/cmake"
  $SUDO touch "$stage/.complete"
fi
in_cmake=$cmake_home/bin/cmake

# --- jansson and Boost.Thread, once per version ----------------------------
# Debian's sources of this machine's versions (scripts/debian-sources.sh, a
# cache shared with the Windows build), built by the Debian 11 system's
# compiler into its /opt/deps/<name>-<version>.
source_cache=$(dirname "$cache")
# shellcheck source=scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"
jansson_dir=/opt/deps/jansson-$jansson_version
boost_dir=/opt/deps/boost-thread-$boost_version
deps_script='
set -euo pipefail
cmake=$1 jobs=$2
shift 2
while [ $# -gt 0 ]; do  # NAME PREFIX SOURCE OPTIONS... --
  name=$1 prefix=$2 source=$3
  shift 3
  options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  [ -f "$prefix/.complete" ] && continue
  echo "portable-build.sh: building $(basename "$prefix") in the Debian 11 system" >&2
  rm -rf "$prefix" "$prefix.work"
  mkdir -p "$(dirname "$prefix")"
  "$cmake" -S "$source" -B "$prefix.work" -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "${options[@]}" > "$prefix.log" 2>&1 &&
    "$cmake" --build "$prefix.work" -j"$jobs" >> "$prefix.log" 2>&1 &&
    "$cmake" --install "$prefix.work" >> "$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
  rm -rf "$prefix.work" "$prefix.log"
  touch "$prefix/.complete"
done
'
deps=()
if [ ! -f "$system$jansson_dir/.complete" ]; then
  deps+=(-b "$(jansson_source)" /deps-src/jansson)
fi
if [ ! -f "$system$boost_dir/.complete" ]; then
  deps+=(-b "$(boost_thread_source)" /deps-src/boost-thread)
fi
say "Debian 11 system and sources ready ($((SECONDS - started)) s)"
in_system "$system" -b "$root" /src "${deps[@]}" -- bash -c "$deps_script" deps "$in_cmake" "$jobs" \
  jansson "$jansson_dir" /deps-src/jansson -DJANSSON_BUILD_DOCS=OFF -DJANSSON_EXAMPLES=OFF \
    -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_BUILD_SHARED_LIBS=OFF -- \
  boost-thread "$boost_dir" /src/cmake/windows/boost-thread -DBOOST_THREAD_SOURCE=/deps-src/boost-thread \
    -DBOOST_HEADERS=/usr/include -DBOOST_VERSION="$boost_upstream" --

# --- The project ------------------------------------------------------------
build_script='
set -euo pipefail
cmake=$1 jobs=$2
rm -rf /build/tree /build/install-tree /build/install-standins /build/debug-tree /build/debug-standins
"$cmake" -S /src -B /build/tree -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_DUVU_BUILD_TESTS=OFF \
  -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_LIBDIR=lib -DTESSEL_DUVU_WERROR=ON \
  -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DBoost_DIR="$3/lib/cmake/Boost" "-DCMAKE_PREFIX_PATH=$4;$3" >/build/configure.log 2>&1 ||
  { cat /build/configure.log; exit 1; }
"$cmake" --build /build/tree -j"$jobs" >/build/build.log 2>&1 || { cat /build/build.log; exit 1; }
"$cmake" --install /build/tree --prefix /build/install-tree >/dev/null
"$cmake" --install /build/tree --prefix /build/install-standins --component standins >/dev/null
source /src/scripts/split-debug.sh
split_debug_tree /build/install-tree /build/debug-tree
split_debug_tree /build/install-standins /build/debug-standins
'
$SUDO rm -rf "$build"
mkdir -p "$build"
say "building the project in the Debian 11 system"
in_system "$system" -b "$root" /src -b "$build" /build -- \
  env PKG_CONFIG_PATH="$jansson_dir/lib/pkgconfig" bash -c "$build_script" build "$in_cmake" "$jobs" \
  "$boost_dir" "$jansson_dir"
[ -z "$SUDO" ] || $SUDO chown -R "$(id -u):$(id -g)" "$build"

# --- What is not machine code, built on this machine --------------------------
# The bindings' files (the Python package, the Node.js files, the .NET
# assembly: the Debian 11 system has none of their tools), the headers, the
# CMake and pkg-config files, the manual page: installed from a build here,
# then each ELF file replaced by the Debian 11 build's of the same path. Both
# installs must hold the same ELF files.
say "building the files that are not machine code on this machine"
cmake -S "$root" -B "$build/host" -DCMAKE_BUILD_TYPE=Release -DTESSEL_DUVU_BUILD_TESTS=OFF \
  -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_LIBDIR=lib > "$build/host.log" 2>&1 &&
  cmake --build "$build/host" -j"$jobs" >> "$build/host.log" 2>&1 || { cat "$build/host.log"; exit 1; }
rm -rf "$tree" "$standins"
mkdir -p "$(dirname "$tree")" "$(dirname "$standins")"
cmake --install "$build/host" --prefix "$tree" --strip >/dev/null
cmake --install "$build/host" --prefix "$standins" --component standins --strip >/dev/null
elf_files() {  # the ELF files under $1, by path below it
  local file
  find "$1" -type f | sort | while read -r file; do
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = 177ELF ]; then echo "${file#"$1"/}"; fi
  done
}
overlay() {  # overlay BASELINE_INSTALL INSTALL
  local ours theirs file
  ours=$(elf_files "$1")
  theirs=$(elf_files "$2")
  if [ "$ours" != "$theirs" ]; then
    say "the Debian 11 build installs other ELF files than this machine's:"
    diff <(echo "$ours") <(echo "$theirs") >&2 || true
    exit 1
  fi
  for file in $ours; do
    cp "$1/$file" "$2/$file"
  done
}
overlay "$build/install-tree" "$tree"
overlay "$build/install-standins" "$standins"
for entry in "$tree_debug=$build/debug-tree" "$standins_debug=$build/debug-standins"; do
  [ -z "${entry%%=*}" ] || { rm -rf "${entry%%=*}"; cp -r "${entry#*=}" "${entry%%=*}"; }
done

# --- Checks -----------------------------------------------------------------
library=$(find "$tree/lib" -name 'libtessel-duvu.so.*.*' -type f)
cmake -DLIBRARY="$library" -P "$root/tests/CheckExports.cmake" >/dev/null
python3 "$root/tests/release/check_manylinux.py" --allow libtessel.so --allow libplinth.so \
  --allow libtessel-duvu.so.0 "$library" "$tree/bin/tessel-convert" "$standins"/lib/*.so
say "built for Debian 11 and later in $((SECONDS - started)) s: $tree, $standins"
