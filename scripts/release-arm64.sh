#!/usr/bin/env bash
# The linux-arm64 (aarch64) release artifacts, for scripts/release.sh, which
# calls it after its Python step with its own folders:
#
#   bash scripts/release-arm64.sh WORK DIST NATIVE [--no-lint]
#
# makes, from the sources:
#   DIST/tessel-duvu-VERSION-linux-aarch64.tar.gz and the stand-ins' tarball, each
#       with NAME-debug.tar.gz (the debugging files by build id):
#       built in a Debian 11 arm64 system (scripts/portable-build.sh with
#       PORTABLE_ARCH=arm64: the same baseline as x86-64, run under qemu-user)
#   DIST/python/  the manylinux_2_31_aarch64 wheel and its stand-ins wheel,
#       from release.sh's x86-64 stages (WORK/python/) with the aarch64 files
#   DIST/deb/arm64/  the Debian packages, cross-built against this machine's
#       :arm64 packages (cmake/aarch64-linux-gnu.cmake), checked by lintian
#   NATIVE/library, NATIVE/standins  what the npm and NuGet packages carry
#
# Exit status 3: no arm64 artifacts can be built here (the reason is said).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 3 ] || { echo "usage: scripts/release-arm64.sh WORK DIST NATIVE [--no-lint]" >&2; exit 2; }
work=$1 dist=$2 native=$3 lint=1
[ "${4-}" = --no-lint ] && lint=0
say() { echo "release-arm64.sh: $*" >&2; }
# shellcheck source=scripts/lib/arm64-emulation.sh
source scripts/lib/arm64-emulation.sh
version=$(bash scripts/project-version.sh)
jobs=${JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}

reason=$(arm64_emulation_unavailable)
if [ -n "$reason" ]; then
  say "cannot run aarch64 programs here: $reason"
  exit 3
fi

# -- The install tree and the stand-ins, built for Debian 11 and later.
# (The archive's platform name is the release's list's.)
archive=$(python3 scripts/lib/release-artifacts.py platform linux-arm64 archive)
tree_name=tessel-duvu-$version-$archive
standins_name=tessel-duvu-standins-$version-$archive
rc=0
PORTABLE_ARCH=arm64 bash scripts/portable-build.sh "$work/$tree_name" "$work/$standins_name" \
  "$work/$tree_name-debug" "$work/$standins_name-debug" || rc=$?
[ "$rc" -eq 0 ] || exit "$rc"
# shellcheck source=scripts/lib/linux-tarballs.sh
source scripts/lib/linux-tarballs.sh
bundle_node_modules "$work/$tree_name" linux-arm64
pack_linux_tarballs "$work" "$dist" "$tree_name" "$standins_name"
mkdir -p "$native/library" "$native/standins"
cp "$work/$tree_name/lib/libtessel-duvu.so.$version" "$native/library/libtessel-duvu.so"
cp "$work/$standins_name/lib/libtessel.so" "$work/$standins_name/lib/libplinth.so" "$native/standins/"

# -- The wheels: release.sh's stages, their libraries swapped.
pip_wheel=$(ls /usr/share/python-wheels/pip-*.whl | sort | tail -n 1)
for stage in tessel-duvu:tessel_duvu:library tessel-duvu-standins:tessel_duvu_standins:standins; do
  IFS=: read -r name module files <<<"$stage"
  [ -d "$work/python/$name" ] || { say "no $work/python/$name: run from scripts/release.sh"; exit 1; }
  rm -rf "$work/python-arm64/$name"
  mkdir -p "$work/python-arm64"
  cp -r "$work/python/$name" "$work/python-arm64/$name"
  rm -rf "$work/python-arm64/$name/build" "$work/python-arm64/$name"/*.egg-info
  cp "$native/$files"/*.so "$work/python-arm64/$name/$module/"
  PIP_CONFIG_SETTINGS=--build-option=--plat-name=manylinux_2_31_aarch64 \
    /usr/bin/python3 "$pip_wheel/pip" wheel --no-build-isolation --no-deps --no-index -q \
    -w "$dist/python" "$work/python-arm64/$name"
done

# -- Debian packages, as the x86-64 ones are made.
build=$work/deb-arm64
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTESSEL_DUVU_BUILD_TESTS=OFF -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DTESSEL_DUVU_BINDING_DOTNET=OFF -DTESSEL_DUVU_BINDING_NODE=OFF -DTESSEL_DUVU_DEBIAN_PACKAGES=ON \
  -DTESSEL_DUVU_INSTALL_RUN_PATHS=OFF -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64 > "$build.log" 2>&1 &&
  cmake --build "$build" -j"$jobs" >> "$build.log" 2>&1 &&
  (cd "$build" && cpack -G DEB >> "$build.log" 2>&1) || { cat "$build.log"; exit 1; }
mkdir -p "$dist/deb/arm64"
mv "$build"/*.deb "$dist/deb/arm64/"
if [ "$lint" -eq 1 ]; then
  lintian --tag-display-limit 0 --fail-on error "$dist"/deb/arm64/*.deb
fi
say "linux-arm64 artifacts built"
