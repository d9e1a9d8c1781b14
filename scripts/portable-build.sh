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
# off there (scripts/lib/split-debug.sh: usr/lib/debug/.build-id/, put into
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
# Exit status 3: this machine cannot make or enter a Debian system at all (no
# root, no unshare or chroot, no debootstrap and none to install, no Debian
# archive in its apt sources; the reason is said); 1: anything else failed,
# a download, debootstrap, a build or a check.
#
# Each thing kept in the cache (the system, its copy of CMake, each
# dependency) is made under a lock of its own in a temporary folder renamed
# into place (scripts/lib/cache.sh): two builds at once on one cache both
# succeed, the second waiting for what the first is making.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 2 ] || [ $# -eq 4 ] || { echo "usage: scripts/portable-build.sh TREE STANDINS [TREE_DEBUG STANDINS_DEBUG]" >&2; exit 2; }
tree=$1 standins=$2 tree_debug=${3:-} standins_debug=${4:-}

say() { echo "portable-build.sh: $*" >&2; }
# shellcheck source=scripts/lib/debian-system.sh
source "$root/scripts/lib/debian-system.sh"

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
  exit 1
fi

# --- CMake: Debian 11's is older than the project needs, so this machine's
# runs there, on its own copies of the libraries it needs and their loader.
cmake_version=$(cmake --version | sed -n 's/^cmake version //p')
cmake_home=/opt/cmake-$cmake_version
copy_cmake() {  # copy_cmake TEMP (a cache entry's maker: TEMP becomes $system$cmake_home)
  local stage=$1 cmake_binary loader= name arrow path _
  say "copying this machine's CMake $cmake_version into the Debian 11 system"
  $SUDO mkdir -p "$stage/bin" "$stage/lib" "$stage/share"
  cmake_binary=$(command -v cmake)
  $SUDO cp "$cmake_binary" "$stage/bin/cmake.real"
  $SUDO cp -r "$(dirname "$(dirname "$(readlink -f "$cmake_binary")")")/share/cmake-${cmake_version%.*}" "$stage/share/"
  while read -r name arrow path _; do
    if [ "$arrow" = "=>" ] && [ -f "$path" ]; then
      $SUDO cp -L "$path" "$stage/lib/"
    elif [[ "$name" == /* ]]; then
      loader=$(basename "$name")
      $SUDO cp -L "$name" "$stage/lib/"
    fi
  done < <(ldd "$cmake_binary")
  [ -n "$loader" ] || { say "ldd names no loader for $cmake_binary"; return 1; }
  # CMake finds its modules from the name it was started by (--argv0): the
  # wrapper's, which is then also the command its build files run.
  printf '#!/bin/sh\nexec %s/lib/%s --library-path %s/lib --argv0 "$0" %s/bin/cmake.real "$@"\n' \
    "$cmake_home" "$loader" "$cmake_home" "$cmake_home" | $SUDO tee "$stage/bin/cmake" >/dev/null
  $SUDO chmod 755 "$stage/bin/cmake"
}
cache_entry "$system$cmake_home" copy_cmake
in_cmake=$cmake_home/bin/cmake

# --- jansson and Boost.Thread, once per version ----------------------------
# Debian's sources of this machine's versions (scripts/lib/debian-sources.sh, a
# cache shared with the Windows build), built by the Debian 11 system's
# compiler into its /opt/deps/<name>-<version>.
source_cache=$(dirname "$cache")
# shellcheck source=scripts/lib/debian-sources.sh
source "$root/scripts/lib/debian-sources.sh"
jansson_dir=/opt/deps/jansson-$jansson_version
boost_dir=/opt/deps/boost-thread-$boost_version
# Each a cache entry of its own, built in the system into TEMP/build and
# installed with DESTDIR=TEMP (scripts/lib/cache.sh moves it to PREFIX).
dep_script='
set -euo pipefail
cmake=$1 jobs=$2 prefix=$3 temp=$4 source=$5
shift 5
"$cmake" -S "$source" -B "$temp/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" > "$temp/build.log" 2>&1 &&
  "$cmake" --build "$temp/build" -j"$jobs" >> "$temp/build.log" 2>&1 &&
  DESTDIR=$temp "$cmake" --install "$temp/build" >> "$temp/build.log" 2>&1 || { cat "$temp/build.log"; exit 1; }
'
build_dependency() {  # build_dependency PREFIX SOURCE_FOLDER INNER_SOURCE OPTION... (a cache entry's maker)
  local prefix=$1 source=$2 inner=$3
  shift 3
  say "building $(basename "$prefix") in the Debian 11 system"
  in_system "$system" -b "$root" /src -b "$source" /deps-src -- bash -c "$dep_script" dep "$in_cmake" "$jobs" \
    "$prefix" "$prefix.tmp" "$inner" "$@"
}
if ! cache_complete "$system$jansson_dir"; then
  jansson_src=$(jansson_source)
  cache_entry_staged "$system$jansson_dir" "$jansson_dir" build_dependency "$jansson_dir" "$jansson_src" /deps-src \
    -DJANSSON_BUILD_DOCS=OFF -DJANSSON_EXAMPLES=OFF -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_BUILD_SHARED_LIBS=OFF
fi
if ! cache_complete "$system$boost_dir"; then
  boost_src=$(boost_thread_source)
  cache_entry_staged "$system$boost_dir" "$boost_dir" build_dependency "$boost_dir" "$boost_src" \
    /src/cmake/windows/boost-thread -DBOOST_THREAD_SOURCE=/deps-src -DBOOST_HEADERS=/usr/include \
    -DBOOST_VERSION="$boost_upstream"
fi
say "Debian 11 system and dependencies ready ($((SECONDS - started)) s)"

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
source /src/scripts/lib/split-debug.sh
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
