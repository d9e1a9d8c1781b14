# Sourced by test-windows.sh and test-windows-bindings.sh: the wine they run
# Windows programs under. One prefix for both architectures (a 64-bit prefix
# runs x86 programs too), build-windows/wine unless WINEPREFIX names another,
# made once with its first boot serialised; one persistent server for a
# run, so each program starts in a tenth of a second.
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
# start_wine LOG: makes the prefix if needed and starts the server.
start_wine() {
  local log=$1
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tessel-duvu-ready-win10" ]; then
      say "making the wine prefix ${WINEPREFIX}"
      rm -rf "$WINEPREFIX"
      wineboot --init > "$builds/wineboot.log" 2>&1
      # As Windows 10 (what Node.js asks for at least), not wine's default.
      wine reg.exe add 'HKCU\Software\Wine' /v Version /d win10 /f >> "$builds/wineboot.log" 2>&1
      wineserver -w
      touch "$WINEPREFIX/.tessel-duvu-ready-win10"
    fi
  ) 9> "$builds/wine.lock"
  # A server of this prefix that runs already (a caller's) makes -p fail and
  # serves as well. The server and the services the first program starts are
  # daemons: they get no descriptor of the script's output, which would stay
  # open otherwise.
  if wineserver -p < /dev/null > "$log" 2>&1; then
    wine_server_ours=1
  fi
  wine cmd.exe /c exit < /dev/null >> "$log" 2>&1
}
