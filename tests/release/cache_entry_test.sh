#!/usr/bin/env bash
# scripts/lib/cache.sh: two makers of one entry at once (the second waits and
# finds it made), a maker that fails (nothing left, the next one makes it),
# a maker that fails midway, an entry left half made, a staged install.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib/cache.sh
source "$root/scripts/lib/cache.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "PASS $what"; else failed=$((failed + 1)); echo "FAIL $what"; fi
}

# Makers: each appends its name to $work/ran-<entry>.
make_file() { echo "$maker" >> "$work/ran-$(basename "${1%.tmp}")"; echo "$maker" > "$1/made-by"; }
fail_midway() { echo "$maker" >> "$work/ran-$(basename "${1%.tmp}")"; false; echo "$maker" > "$1/made-by"; }
install_staged() {  # as a build installing with DESTDIR=$1
  local prefix=${1%.tmp}
  echo "$maker" >> "$work/ran-$(basename "$prefix")"
  mkdir -p "$1$prefix/lib"
  echo "$prefix" > "$1$prefix/lib/names-its-prefix"
}
# The status of COMMAND run as a plain command (errexit holds inside it).
status_of() { set +e; ("$@"); status=$?; set -e; }
made() { [ -f "$1/.complete" ] && [ ! -e "$1.tmp" ] && [ "$(cat "$1/made-by")" = "$2" ]; }
ran() { [ "$(tr '\n' ' ' < "$work/ran-$1")" = "$2" ]; }

# -- Two at once: A holds the lock at its hold point; B, started then, waits
# on the lock (seen as its flock process); A goes on; both succeed, B
# without making anything.
hold=$work/hold
mkdir "$hold"
mkfifo "$hold/reached" "$hold/go"
(maker=A TESSEL_DUVU_CACHE_HOLD=$hold cache_entry "$work/both" make_file) & a=$!
read -r _ < "$hold/reached"
(maker=B cache_entry "$work/both" make_file) & b=$!
waiting=0
for _ in $(seq 1 1000); do
  if pgrep -P "$b" -x flock >/dev/null; then waiting=1; break; fi
  sleep 0.01  # polls for a state B reaches by itself; bounded at 10 s
done
check "a second maker waits on the first one's lock" test "$waiting" -eq 1
echo go > "$hold/go"
set +e; wait "$a"; status_a=$?; wait "$b"; status_b=$?; set -e
check "both makers succeed" test "$status_a$status_b" = 00
check "the entry is made once, by the first" bash -c "$(declare -f made ran); work=$work; made '$work/both' A && ran both 'A '"

# -- A maker that fails leaves nothing; the next one makes the entry.
maker=X status_of cache_entry "$work/failing" false
check "a failing maker fails the entry" test "$status" -ne 0
check "a failing maker leaves neither the entry nor its temporary folder" \
  bash -c "[ ! -e '$work/failing' ] && [ ! -e '$work/failing.tmp' ]"
(maker=Y cache_entry "$work/failing" make_file)
check "the next maker makes it" made "$work/failing" Y

# -- A maker whose first command fails stops there.
maker=M status_of cache_entry "$work/midway" fail_midway
check "a maker failing midway fails, its later commands not run" \
  bash -c "[ '$status' -ne 0 ] && [ ! -e '$work/midway' ] && [ ! -e '$work/midway.tmp' ]"

# -- An entry left half made (a run that was killed) is made anew; a
# complete one is kept.
mkdir -p "$work/half" "$work/half.tmp"
echo old > "$work/half/made-by"
(maker=H cache_entry "$work/half" make_file)
check "a half-made entry is made anew" made "$work/half" H
(maker=K cache_entry "$work/half" make_file)
check "a complete entry is kept" bash -c "$(declare -f made ran); work=$work; made '$work/half' H && ran half 'H '"

# -- Staged: installed under TEMP/DIR, moved to DIR.
(maker=S cache_entry_staged "$work/prefix" "$work/prefix" install_staged)
check "a staged install lands at the prefix it names" \
  bash -c "[ -f '$work/prefix/.complete' ] && [ \"\$(cat '$work/prefix/lib/names-its-prefix')\" = '$work/prefix' ] && [ ! -e '$work/prefix.tmp' ]"
maker=N status_of cache_entry_staged "$work/nothing" "$work/nothing" true
check "a staged maker that installs nothing fails" bash -c "[ '$status' -ne 0 ] && [ ! -e '$work/nothing' ]"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
