#!/bin/sh
# The default preset configures on a machine without Node.js, .NET, Mono or
# cross compilers: each binding whose programs are missing is left out with
# one line saying so, and the configure succeeds.
#
#   light_configure.sh SOURCE_DIR WORK_DIR
#
# The programs are hidden in a mount namespace of this test's own (an empty,
# non-executable file bound over each), so it needs root and unshare; without
# them it is skipped (exit status 77), saying why.
set -eu
source=$1
work=$2
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1 || ! unshare -m true 2>/dev/null; then
  echo "light_configure: skipped: hiding programs needs root and a mount namespace (unshare -m)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
: > "$work/absent"
hidden="mono mcs csc node nodejs npm npx dotnet x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ aarch64-linux-gnu-g++ wine"
unshare -m sh -eu -c '
  work=$1 source=$2 hidden=$3
  mount --make-rprivate / 2>/dev/null || true
  for dir in $(echo "$PATH" | tr ":" " ") /usr/bin /usr/local/bin /bin /usr/sbin; do
    for program in $hidden; do
      [ -f "$dir/$program" ] || [ -L "$dir/$program" ] || continue
      mount --bind "$work/absent" "$(readlink -f "$dir/$program")"
    done
  done
  for program in $hidden; do
    if [ -x "$(command -v "$program" 2>/dev/null || echo /nonexistent)" ] && "$program" --version >/dev/null 2>&1; then
      echo "light_configure: $program could not be hidden"; exit 1
    fi
  done
  cmake --preset default -S "$source" -B "$work/build" > "$work/configure.log" 2>&1 || {
    cat "$work/configure.log"; echo "light_configure: the configure failed"; exit 1; }
' light "$work" "$source" "$hidden"
cat "$work/configure.log" | grep "Binding" || true
status=0
for line in "Binding NODE: left out, node, npm not found" "Binding DOTNET: left out, mcs, mono not found"; do
  if ! grep -q "^-- $line" "$work/configure.log"; then
    echo "light_configure: the configure did not say: $line"
    status=1
  fi
done
for option in NODE DOTNET; do
  if [ -d "$work/build/bindings/$(echo "$option" | tr 'A-Z' 'a-z')" ] &&
     grep -q "add_test" "$work/build/bindings/$(echo "$option" | tr 'A-Z' 'a-z')/CTestTestfile.cmake" 2>/dev/null; then
    echo "light_configure: the $option binding's tests are configured although its programs are missing"
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "light_configure: configured without Node.js, .NET and Mono, those bindings left out"
rm -rf "$work"
exit "$status"
