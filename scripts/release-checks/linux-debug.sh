#!/usr/bin/env bash
# Checks the Linux binaries of dist/ (scripts/release.sh) against their
# debugging files: each ELF file of ours in the Linux tarballs, the wheels, the npm
# Linux packages and the NuGet runtimes/linux-*/native folders is stripped,
# has a build id and names a debugging file (.gnu_debuglink), and one of the
# -debug tarballs holds that file under usr/lib/debug/.build-id/ with the
# same build id and the debugging sections.
#   bash scripts/release-checks/linux-debug.sh DIST_DIR VERSION
# Prints one line per fault; exit status 1 when there is any.
set -euo pipefail
dist=$1 version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-linux-debug.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
fault() { echo "  $*"; status=1; }
build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: *//p' | head -n 1; }
unzip_to() { python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }

# Each artifact unpacked into a folder of its name; the debug tarballs into
# debug/.
shopt -s nullglob
mkdir -p "$scratch/debug" "$scratch/shipped"
tarballs=()
for tarball in "$dist"/tessel-duvu-*"$version"-linux-*.tar.gz; do
  case "$tarball" in *-debug.tar.gz) continue ;; esac
  tarballs+=("$tarball")
  tar -xzf "$tarball" -C "$scratch/shipped"
  if [ -f "${tarball%.tar.gz}-debug.tar.gz" ]; then
    tar -xzf "${tarball%.tar.gz}-debug.tar.gz" -C "$scratch/debug" --strip-components=1
  else
    fault "$(basename "$tarball"): no $(basename "${tarball%.tar.gz}")-debug.tar.gz beside it"
  fi
done
[ ${#tarballs[@]} -gt 0 ] || fault "no Linux tarball of $version in $dist"
for package in "$dist"/python/*.whl "$dist"/nuget/*.nupkg; do
  unzip_to "$package" "$scratch/shipped/$(basename "$package")"
done
for package in "$dist"/npm/tessel-duvu-linux-*.tgz "$dist"/npm/tessel-duvu-standins-*.tgz; do
  mkdir -p "$scratch/shipped/$(basename "$package")"
  tar -xzf "$package" -C "$scratch/shipped/$(basename "$package")"
done

checked=0
while read -r file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = 177ELF ] || continue
  shown=${file#"$scratch/shipped/"}
  # The Node.js package's dependencies in the install trees (koffi) are
  # shipped as their own packages ship them.
  case "$shown" in */share/tessel-duvu/node/node_modules/*) continue ;; esac
  checked=$((checked + 1))
  id=$(build_id "$file")
  sections=$(readelf -S "$file" 2>/dev/null)
  debug=$scratch/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ -z "$id" ]; then
    fault "$shown: no build id"
  elif grep -qE '\.debug_info|\.symtab' <<<"$sections"; then
    fault "$shown: not stripped"
  elif ! grep -q '\.gnu_debuglink' <<<"$sections"; then
    fault "$shown: names no debugging file (.gnu_debuglink)"
  elif [ ! -f "$debug" ]; then
    fault "$shown: build id $id has no file in the -debug tarballs"
  elif [ "$(build_id "$debug")" != "$id" ] || ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
    fault "$shown: ${debug#"$scratch/debug/"} is not its debugging information"
  fi
done < <(find "$scratch/shipped" -type f | sort)
[ "$checked" -gt 0 ] || fault "no Linux binary found in $dist"
exit $status
