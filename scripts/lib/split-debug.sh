# Sourced by scripts/release.sh and, inside the Debian 11 system, by
# scripts/portable-build.sh: splits a binary's debugging information off.
#
# split_debug TOOLS FILE DEBUG: FILE's debugging information into the file
# DEBUG (same build id), FILE stripped and naming DEBUG by .gnu_debuglink.
# TOOLS is the binutils' prefix ("x86_64-w64-mingw32-", or "" for the
# native ones).
split_debug() {
  local tools=$1 file=$2 debug=$3
  mkdir -p "$(dirname "$debug")"
  "${tools}objcopy" --only-keep-debug "$file" "$debug"
  "${tools}strip" --strip-all "$file"
  "${tools}objcopy" --add-gnu-debuglink="$debug" "$file"
}

# split_debug_tree TREE DEBUG: each ELF file under TREE split, its debugging
# file at DEBUG/usr/lib/debug/.build-id/XX/REST.debug by its build id (where
# gdb looks with "set debug-file-directory DEBUG/usr/lib/debug").
split_debug_tree() {
  local file id
  while read -r file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = 177ELF ] || continue
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || { echo "split-debug.sh: $file has no build id" >&2; return 1; }
    split_debug "" "$file" "$2/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  done < <(find "$1" -type f | sort)
}
