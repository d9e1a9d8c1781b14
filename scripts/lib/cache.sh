# The project's cache entries (a Debian system, a dependency build, a wine
# prefix, a source download, ...), each made by one process at a time and
# seen whole or not at all. Sourced.
#
#   cache_entry DIR COMMAND [ARG...]
#       makes DIR unless it is complete: under a lock of its own (flock on
#       DIR.lock; a second maker waits, then finds it made), COMMAND ARG...
#       TEMP runs with TEMP an empty folder beside DIR (DIR.tmp, also in
#       $cache_temp), which is then marked complete and renamed into place. A COMMAND that fails
#       leaves no DIR and makes cache_entry fail; the next maker starts anew.
#   cache_complete DIR
#       true where DIR was made whole
#
#   cache_entry_staged DIR PREFIX COMMAND [ARG...]
#       the same for what names its own place in its files (an install
#       prefix): COMMAND installs with DESTDIR=TEMP, into TEMP/PREFIX, which
#       becomes DIR. PREFIX is DIR, or DIR's name where COMMAND sees the
#       files from elsewhere (inside a Debian system, DIR without the system's
#       folder).
#
# Root-owned entries (made with sudo) are handled with $SUDO when it is set.
#
# Call them as plain commands (not after if, ||, &&): errexit, which the
# maker runs under, is off in those places.
#
# For tests, a hold point: with TESSEL_DUVU_CACHE_HOLD=FOLDER (two named
# pipes in it, reached and go), a maker that holds the lock and is about to
# make the entry writes a line to FOLDER/reached and waits for one on FOLDER/go.

cache_complete() { [ -f "$1/.complete" ]; }

_cache_make() {  # _cache_make PREFIX|"" DIR COMMAND...
  local prefix=$1 dir=$2 fd status=0
  shift 2
  mkdir -p "$(dirname "$dir")"
  exec {fd}>"$dir.lock"
  flock "$fd"
  if cache_complete "$dir"; then
    exec {fd}>&-
    return 0
  fi
  if [ -n "${TESSEL_DUVU_CACHE_HOLD:-}" ]; then
    echo "$dir" > "$TESSEL_DUVU_CACHE_HOLD/reached"
    read -r _ < "$TESSEL_DUVU_CACHE_HOLD/go"
  fi
  ${SUDO:-} rm -rf "$dir" "$dir.tmp"
  mkdir -p "$dir.tmp"
  # The maker runs in a subshell of its own with errexit, so that its first
  # failing command ends it.
  local errexit=0
  case $- in *e*) errexit=1; set +e ;; esac
  (set -e; cache_temp=$dir.tmp; "$@" "$dir.tmp")
  status=$?
  [ "$errexit" -eq 0 ] || set -e
  if [ "$status" -eq 0 ]; then
    if [ -n "$prefix" ]; then
      if [ ! -d "$dir.tmp$prefix" ]; then
        echo "cache: $* installed nothing under $prefix" >&2
        status=1
      else
        ${SUDO:-} mv "$dir.tmp$prefix" "$dir.staged" && ${SUDO:-} rm -rf "$dir.tmp" &&
          ${SUDO:-} mv "$dir.staged" "$dir.tmp" || status=$?
      fi
    fi
  fi
  if [ "$status" -eq 0 ]; then
    ${SUDO:-} touch "$dir.tmp/.complete" && ${SUDO:-} mv -T "$dir.tmp" "$dir" || status=$?
  fi
  [ "$status" -eq 0 ] || ${SUDO:-} rm -rf "$dir.tmp" "$dir.staged"
  exec {fd}>&-
  return "$status"
}
cache_entry() { _cache_make "" "$@"; }
cache_entry_staged() { local dir=$1 prefix=$2; shift 2; _cache_make "$prefix" "$dir" "$@"; }
