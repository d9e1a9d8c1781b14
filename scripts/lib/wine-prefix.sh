# Sourced by test-windows.sh and test-windows-bindings.sh: the wine they run
# Windows programs under. One prefix for both architectures (a 64-bit prefix
# runs x86 programs too), build-windows/wine unless WINEPREFIX names another,
# made once (one maker at a time); one persistent server for a run, so each
# program starts in a tenth of a second.
#
# Needs: $builds (the Windows builds' folder) and a say() for messages.
export WINEPREFIX=${WINEPREFIX:-$builds/wine}
export WINEDEBUG=-all
export WINEARCH=win64
# No Gecko or Mono installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
unset DISPLAY
wine_server_ours=0
# Stops the server if this script started it; a caller's is left running.
stop_wine() {
  if [ "$wine_server_ours" -eq 1 ]; then
    wineserver -k 2>/dev/null || true
  fi
}
# The prefix is a cache entry (scripts/lib/cache.sh): booted once in a
# temporary folder under a lock of its own, the boot's server awaited, then
# renamed into place; the mark inside names what it was made with.
# shellcheck source=scripts/lib/cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"
wine_prefix_mark=.tessel-duvu-win10
_make_wine_prefix() {  # TEMP
  say "making the wine prefix ${WINEPREFIX}"
  WINEPREFIX=$1 wineboot --init > "$builds/wineboot.log" 2>&1 &&
    # As Windows 10 (what Node.js asks for at least), not wine's default.
    WINEPREFIX=$1 wine reg.exe add 'HKCU\Software\Wine' /v Version /d win10 /f >> "$builds/wineboot.log" 2>&1 &&
    WINEPREFIX=$1 wineserver -w && touch "$1/$wine_prefix_mark"
}
# start_wine LOG: makes the prefix if needed and starts the server.
start_wine() {
  local log=$1
  # One made otherwise (before the mark) is made anew.
  [ -f "$WINEPREFIX/$wine_prefix_mark" ] || rm -f "$WINEPREFIX/.complete"
  if ! cache_complete "$WINEPREFIX"; then cache_entry "$WINEPREFIX" _make_wine_prefix; fi
  # A server of this prefix that runs already (a caller's) makes -p fail and
  # serves as well. The server and the services the first program starts are
  # daemons: they get no descriptor of the script's output, which would stay
  # open otherwise.
  if wineserver -p < /dev/null > "$log" 2>&1; then
    wine_server_ours=1
  fi
  wine cmd.exe /c exit < /dev/null >> "$log" 2>&1
}
