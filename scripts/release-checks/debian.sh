#!/usr/bin/env bash
# Checks the Debian packages of dist/deb (scripts/release.sh) as Debian's
# tools and users see them, without installing them:
#   - lintian shows none of the tags of a library packaged short of Debian's
#     standard (no symbols file, lazy binding, unfortified, ldconfig called);
#   - libtessel-duvu0's symbols file lists the six exports, its shlibs asks
#     for this version or later; libtessel-duvu0, -dev and the stand-ins are Multi-Arch:
#     same; tessel-duvu-tools suggests the stand-ins;
#   - the pkg-config file's paths are canonical;
#   - each ELF file shipped is stripped, names its debugging file
#     (.gnu_debuglink), and the -dbgsym package holds that file under its
#     build id.
#   bash scripts/release-checks/debian.sh DIST_DEB_DIR VERSION
# Prints one line per fault; exit status 1 when there is any.
set -euo pipefail
debs=$1 version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-debian.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
fault() { echo "  $*"; status=1; }

tags=no-symbols-control-file,hardening-no-bindnow,hardening-no-fortify-functions,maintscript-calls-ldconfig
found=$(lintian --tags "$tags" "$debs"/*.deb "$debs"/i386/*.deb 2>/dev/null || true)
[ -z "$found" ] || fault "lintian: $found"

for arch_dir in "$debs" "$debs/i386"; do
  for package in libtessel-duvu0 libtessel-duvu-dev tessel-duvu-standins; do
    deb=$(ls "$arch_dir/${package}_${version}_"*.deb)
    [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] || fault "$(basename "$deb"): not Multi-Arch: same"
  done
  library=$(ls "$arch_dir/libtessel-duvu0_${version}_"*.deb)
  control=$scratch/control; rm -rf "$control"; dpkg-deb -e "$library" "$control"
  grep -qxF "libtessel-duvu 0 libtessel-duvu0 (>= $version)" "$control/shlibs" ||
    fault "$(basename "$library"): shlibs says $(cat "$control/shlibs")"
  [ -f "$control/symbols" ] && [ "$(grep -c '^ tessel_[A-Za-z_]*@Base 0\.1\.0$' "$control/symbols")" -eq 6 ] ||
    fault "$(basename "$library"): no symbols file with the six exports"
  [ -e "$control/postinst" ] && grep -q ldconfig "$control/postinst" && fault "$(basename "$library"): postinst calls ldconfig"
  grep -qx 'activate-noawait ldconfig' "$control/triggers" || fault "$(basename "$library"): no ldconfig trigger"
  tools=$(ls "$arch_dir/tessel-duvu-tools_${version}_"*.deb)
  [ "$(dpkg-deb -f "$tools" Suggests)" = tessel-duvu-standins ] || fault "$(basename "$tools"): suggests no stand-ins"
  pc=$(dpkg-deb --fsys-tarfile "$(ls "$arch_dir/libtessel-duvu-dev_${version}_"*.deb)" | tar -xO --wildcards '*/tessel-duvu.pc')
  ! grep -q '/\.\./\|pcfiledir' <<<"$pc" || fault "tessel-duvu.pc is not canonical: $pc"

  # Build ids: the shipped file against its -dbgsym package.
  for deb in "$arch_dir"/*.deb; do
    name=$(dpkg-deb -f "$deb" Package)
    tree=$scratch/tree-$name; rm -rf "$tree" "$tree.dbg"; dpkg-deb -x "$deb" "$tree"
    while IFS= read -r -d '' file; do
      head -c 4 "$file" | grep -q $'^\x7fELF' || continue
      shown=${file#"$tree"}
      id=$(readelf -n "$file" 2>/dev/null | sed -n 's/^ *Build ID: //p')
      [ -n "$id" ] || { fault "$name $shown: no build id"; continue; }
      readelf -S "$file" 2>/dev/null | grep -q '\.debug_info' && fault "$name $shown: not stripped"
      readelf -S "$file" 2>/dev/null | grep -q '\.gnu_debuglink' || fault "$name $shown: no .gnu_debuglink"
      ddeb=$arch_dir/${name}-dbgsym_${version}_$(dpkg-deb -f "$deb" Architecture).ddeb
      [ -f "$ddeb" ] || { fault "$name: no $(basename "$ddeb")"; continue; }
      [ -d "$tree.dbg" ] || dpkg-deb -x "$ddeb" "$tree.dbg"
      debug=$tree.dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
      if [ ! -f "$debug" ]; then
        fault "$name $shown: build id $id has no file in $(basename "$ddeb")"
      elif [ "$(readelf -n "$debug" 2>/dev/null | sed -n 's/^ *Build ID: //p')" != "$id" ] ||
           ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
        fault "$name $shown: $(basename "$debug") is not its debugging information"
      fi
    done < <(find "$tree" -type f -print0)
  done
done
exit $status
