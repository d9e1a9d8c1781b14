#!/usr/bin/env bash
# Checks the linux-arm64 artifacts of dist/ (scripts/release-arm64.sh): each
# one holds its files, for AArch64, needing only what the manylinux_2_31
# policy allows (tests/release/check_manylinux.py: NEEDED, symbol versions),
# the library exporting the six entry points only; the npm package's
# os/cpu/libc and the main package's optional dependency on it; the debs'
# architecture. Then, where aarch64 programs can run and a Debian system can
# be made, installs the wheels into a minimal Debian 11 arm64 system (made
# once, under qemu-user where this machine is not aarch64, kept in the cache)
# and converts a file with that system's Python.
#
#   bash scripts/test-release-arm64.sh
#
# Environment: TESSEL_DUVU_CACHE as for scripts/portable-build.sh.
# Where dist/ has no arm64 artifacts (release.sh skipped them) every check
# is skipped, with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
[ -f "$dist/SHA256SUMS" ] || { echo "test-release-arm64.sh: no dist/: run scripts/release.sh first" >&2; exit 1; }
version=$(bash scripts/project-version.sh)
cache=${TESSEL_DUVU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessel-duvu}/portable
# shellcheck source=scripts/lib/debian-system.sh
source scripts/lib/debian-system.sh
# shellcheck source=scripts/lib/arm64-emulation.sh
source scripts/lib/arm64-emulation.sh

# shellcheck source=scripts/lib/check-count.sh
source scripts/lib/check-count.sh
finish() { echo "arm64 release: $passed passed, $failed failed, $skipped skipped"; [ "$failed" -eq 0 ]; exit; }

tarball=$dist/tessel-duvu-$version-linux-aarch64.tar.gz
if [ ! -f "$tarball" ]; then
  skip "the linux-arm64 artifacts: dist/ has none (scripts/release.sh said why)"
  finish
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-arm64.XXXXXX")
trap 'rm -rf "$scratch" 2>/dev/null || $SUDO rm -rf "$scratch"' EXIT

# aarch64 ELF files only: every path given is one.
aarch64() {
  local file machine
  for file in "$@"; do
    machine=$(readelf -h "$file" 2>/dev/null | sed -n 's/^ *Machine: *//p')
    [ "$machine" = AArch64 ] || { echo "  $file: machine '${machine:-not ELF}', expected AArch64"; return 1; }
  done
}
policy() {
  python3 tests/release/check_manylinux.py --allow libtessel.so --allow libplinth.so \
    --allow libtessel-duvu.so.0 "$@" | sed 's/^/  /'
  return "${PIPESTATUS[0]}"
}
exports() { cmake -DLIBRARY="$1" -P tests/CheckExports.cmake >/dev/null; }
unpacked() {  # unpacked ARCHIVE: its folder in the scratch, made once
  local dir=$scratch/unpacked/$(basename "$1")
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    case "$1" in
      *.tar.gz|*.tgz) tar -xzf "$1" -C "$dir" ;;
      *.deb) dpkg-deb -x "$1" "$dir" ;;
      *) python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$dir" ;;
    esac
  fi
  echo "$dir"
}

# -- Tarballs ------------------------------------------------------------------
tree=$(unpacked "$tarball")/tessel-duvu-$version-linux-aarch64
standins=$(unpacked "$dist/tessel-duvu-standins-$version-linux-aarch64.tar.gz")/tessel-duvu-standins-$version-linux-aarch64
check "tarball: library and tessel-convert for AArch64, within the policy, six exports" eval \
  'aarch64 "$tree/lib/libtessel-duvu.so.$version" "$tree/bin/tessel-convert" &&
   policy "$tree/lib/libtessel-duvu.so.$version" "$tree/bin/tessel-convert" &&
   exports "$tree/lib/libtessel-duvu.so.$version" && [ -f "$tree/include/tessel-duvu/tessel-duvu.h" ]'
check "stand-ins tarball: libtessel.so and libplinth.so for AArch64, within the policy" eval \
  'aarch64 "$standins/lib/libtessel.so" "$standins/lib/libplinth.so" &&
   policy "$standins/lib/libtessel.so" "$standins/lib/libplinth.so"'

# -- Wheels ----------------------------------------------------------------------
wheel=$dist/python/tessel_duvu-$version-py3-none-manylinux_2_31_aarch64.whl
standins_wheel=$dist/python/tessel_duvu_standins-$version-py3-none-manylinux_2_31_aarch64.whl
check "wheels: tagged manylinux_2_31_aarch64, their libraries for AArch64 and within the policy" eval \
  'policy "$wheel" "$standins_wheel" &&
   aarch64 "$(unpacked "$wheel")/tessel_duvu/libtessel-duvu.so" \
     "$(unpacked "$standins_wheel")"/tessel_duvu_standins/lib{tessel,plinth}.so'

# -- npm ---------------------------------------------------------------------------
npm_package=$(unpacked "$dist/npm/tessel-duvu-linux-arm64-$version.tgz")/package
npm_main=$(unpacked "$dist/npm/tessel-duvu-$version.tgz")/package
check "npm: @tessel-duvu/linux-arm64 (os linux, cpu arm64, libc glibc) with an AArch64 library, an optional dependency of tessel-duvu" eval \
  'aarch64 "$npm_package/libtessel-duvu.so" && node -e '\''
const [platform, main, version] = process.argv.slice(1).map((a, i) => i < 2 ? require(a) : a);
const want = { name: "@tessel-duvu/linux-arm64", os: ["linux"], cpu: ["arm64"], libc: ["glibc"] };
for (const [key, value] of Object.entries(want))
  if (JSON.stringify(platform[key]) !== JSON.stringify(value)) throw new Error(`${key}: ${JSON.stringify(platform[key])}`);
if ((main.optionalDependencies || {})["@tessel-duvu/linux-arm64"] !== version) throw new Error("not in optionalDependencies");
'\'' "$npm_package/package.json" "$npm_main/package.json" "$version"'

# -- NuGet ---------------------------------------------------------------------------
nuget=$(unpacked "$dist/nuget/tessel-duvu.$version.nupkg")/runtimes/linux-arm64/native
nuget_standins=$(unpacked "$dist/nuget/tessel-duvu-standins.$version.nupkg")/runtimes/linux-arm64/native
check "NuGet: runtimes/linux-arm64/native holds the AArch64 library (main) and stand-ins (tessel-duvu-standins)" \
  aarch64 "$nuget/libtessel-duvu.so" "$nuget_standins/libtessel.so" "$nuget_standins/libplinth.so"

# -- Debian packages ---------------------------------------------------------------------
debs() {
  local name deb dir
  for name in libtessel-duvu0 libtessel-duvu-dev tessel-duvu-tools tessel-duvu-standins; do
    deb=$(ls "$dist/deb/arm64/${name}_"*_arm64.deb 2>/dev/null) || { echo "  no ${name}_*_arm64.deb"; return 1; }
    [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "  $deb: not Architecture arm64"; return 1; }
  done
  deb=$(ls "$dist"/deb/arm64/libtessel-duvu0_*_arm64.deb)
  dir=$(unpacked "$deb")
  aarch64 "$dir"/usr/lib/aarch64-linux-gnu/libtessel-duvu.so.* || return 1
  readelf -d "$dir"/usr/lib/aarch64-linux-gnu/libtessel-duvu.so.0 | grep -q 'NEEDED.*libjansson.so.4' ||
    { echo "  the deb's library does not need the system's libjansson.so.4"; return 1; }
  dpkg-deb -f "$deb" Depends | grep -q 'libjansson4' || { echo "  $deb: no Depends on libjansson4"; return 1; }
}
check "debs: the four packages for arm64, the library in /usr/lib/aarch64-linux-gnu on the system's jansson" debs

# -- A fresh Debian 11 arm64 system, its own Python ---------------------------------------
reason=$(arm64_emulation_unavailable)
[ -n "$reason" ] || reason=$(system_unavailable)
system=$cache/test-bullseye-arm64-1
if [ -n "$reason" ]; then
  skip "the wheels in a Debian 11 arm64 system: $reason"
  finish
fi
if ! debian_system "$system" bullseye arm64 python3 python3-venv; then
  check "the Debian 11 arm64 system is made ($system_failure)" false
  finish
fi
run=$scratch/run
mkdir -p "$run"
head -c 200000 /dev/urandom > "$run/in-😀.bin"
cat > "$run/probe.py" <<'PROBE'
import platform, sys, tessel_duvu
with tessel_duvu.convert(sys.argv[1], sys.argv[2]) as task:
    pass
info = tessel_duvu.converter()
print("machine:", platform.machine())
print("library:", tessel_duvu.load().path)
print("converter:", info.tessel.path, info.is_standin)
PROBE
python_run() {
  local out
  out=$(in_system "$system" -b "$dist" /dist -b "$run" /t -- sh -c 'python3 -m venv /t/venv &&
      /t/venv/bin/pip install -q --no-index --disable-pip-version-check "/dist/python/$1" "/dist/python/$2" &&
      cd /t && /t/venv/bin/python /t/probe.py "/t/in-😀.bin" "/t/out-😀.bin"' sh \
      "$(basename "$wheel")" "$(basename "$standins_wheel")" 2>&1) || { echo "$out"; return 1; }
  grep -qx "machine: aarch64" <<<"$out" &&
    grep -q "^library: /t/venv/lib/python3[^ ]*/site-packages/tessel_duvu/libtessel-duvu.so\$" <<<"$out" &&
    grep -q "^converter: /t/venv/lib/python3[^ ]*/site-packages/tessel_duvu_standins/libtessel.so True\$" <<<"$out" &&
    cmp -s "$run/in-😀.bin" "$run/out-😀.bin" || { echo "$out"; return 1; }
}
check "python: the wheels pip-installed into a venv of Debian 11 arm64's python3, a file converted" python_run
finish
