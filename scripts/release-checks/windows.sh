#!/usr/bin/env bash
# Checks the Windows zips of dist/windows (scripts/release.sh) as Windows
# tools and MSVC users see them, without running them:
#   - tessel-duvu.dll, the stand-in DLLs and tessel-convert.exe carry a
#     version resource of the project's version; tessel-convert.exe a
#     manifest that declares longPathAware and the UTF-8 code page;
#   - a C++ program for the MSVC target (clang, lld-link) links against
#     lib/tessel-duvu.lib, with /SAFESEH on x86, using the header's wchar_t
#     overloads;
#   - each shipped binary of ours is stripped and names, by .gnu_debuglink,
#     a debugging file of the -debug zip with the same build id;
#   - each is built with the stack protector, libssp linked in (its
#     debugging file's symbols hold __stack_chk_fail; no libssp-0.dll
#     imported) (scripts/release.sh checks the compiler flags, _FORTIFY_SOURCE's
#     among them, of the Windows builds); tessel-convert.exe's manifest asks to run asInvoker, and it imports no
#     GCC runtime DLL (it starts with nothing beside it).
#   bash scripts/release-checks/windows.sh DIST_WINDOWS_DIR VERSION
# Prints one line per fault; exit status 1 when there is any.
set -euo pipefail
windows=$1 version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-windows.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
fault() { echo "  $*"; status=1; }
unzip_to() { python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }

for win_arch in x64 x86; do
  case "$win_arch" in x64) target=x86_64-pc-windows-msvc; safeseh="" ;;
                      x86) target=i686-pc-windows-msvc; safeseh=-Wl,/safeseh ;; esac
  name=tessel-duvu-$version-windows-$win_arch
  standins=tessel-duvu-standins-$version-windows-$win_arch
  unzip_to "$windows/$name.zip" "$scratch"
  unzip_to "$windows/$standins.zip" "$scratch"

  python3 - "$version" "$scratch/$name/bin/tessel-duvu.dll" "$scratch/$name/bin/tessel-convert.exe" \
      "$scratch/$standins/bin/tessel.dll" "$scratch/$standins/bin/plinth.dll" <<'PY' || status=1
import struct, sys
version, *files = sys.argv[1:]
major, minor, patch = (int(part) for part in version.split('.'))
utf16 = lambda text: text.encode('utf-16-le')
ok = True
for path in files:
    data = open(path, 'rb').read()
    shown = path.rsplit('/', 2)[-2] + '/' + path.rsplit('/', 1)[-1]
    at = data.find(struct.pack('<I', 0xFEEF04BD))  # VS_FIXEDFILEINFO
    fixed = struct.unpack_from('<4I', data, at + 8) if at >= 0 else None
    if fixed != ((major << 16) | minor, patch << 16, (major << 16) | minor, patch << 16):
        print(f'  {shown}: no version resource of {version}'); ok = False
    for key, value in (('ProductName', 'tessel-duvu'), ('FileVersion', version), ('ProductVersion', version)):
        if utf16(key) not in data or utf16(value) not in data:
            print(f'  {shown}: no {key} "{value}" in its version resource'); ok = False
    if path.endswith('.exe'):
        for setting in (b'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>',
                        b'<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true<',
                        b'<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8<'):
            if setting not in data:
                print(f'  {shown}: its manifest lacks {setting.decode()}'); ok = False
sys.exit(0 if ok else 1)
PY

  # An MSVC program, without the C runtime (none here): its entry point
  # calls the library through the import library.
  cat > "$scratch/app.cpp" <<'CPP'
#include <tessel-duvu/tessel-duvu.h>
extern "C" int _fltused = 0;
extern "C" int __cdecl start() {
    tessel_task_id task = 0;
    return tessel_conv_raw(L"in.bin", L"out.bin", TESSEL_DEFAULT_ARGUMENTS_JSON, &task) +
           tessel_saveFrameRaw(0, 0, 0.0) + tessel_conv_close_raw(task);
}
CPP
  if ! out=$(clang++ --target="$target" -std=c++17 -ffreestanding -fno-exceptions -nostdlib -fuse-ld=lld \
        -I"$scratch/$name/include" "$scratch/app.cpp" "$scratch/$name/lib/tessel-duvu.lib" \
        -Wl,/entry:start -Wl,/subsystem:console $safeseh -o "$scratch/app-$win_arch.exe" 2>&1); then
    fault "$win_arch: an MSVC program does not link against tessel-duvu.lib${safeseh:+ with /SAFESEH}: $out"
  fi

  # Build ids (the CodeView record's signature) of each shipped binary and
  # of its debugging file.
  tools=$([ "$win_arch" = x64 ] && echo x86_64 || echo i686)-w64-mingw32
  build_id() { "$tools-objdump" -p "$1" 2>/dev/null | sed -n 's/.*(format RSDS signature \([0-9a-f]*\) .*/\1/p' | head -n 1; }
  unzip_to "$windows/$name-debug.zip" "$scratch/debug"
  unzip_to "$windows/$standins-debug.zip" "$scratch/debug"
  for file in "$name/bin/tessel-duvu.dll" "$name/bin/tessel-convert.exe" "$standins/bin/tessel.dll" "$standins/bin/plinth.dll"; do
    shipped=$scratch/$file debug=$scratch/debug/$file.debug
    id=$(build_id "$shipped")
    sections=$("$tools-objdump" -h "$shipped")
    if [ -z "$id" ]; then
      fault "$file: no build id"
    elif grep -q '\.debug_info' <<<"$sections"; then
      fault "$file: not stripped"
    elif ! grep -q '\.gnu_debuglink' <<<"$sections"; then
      fault "$file: names no debugging file (.gnu_debuglink)"
    elif [ ! -f "$debug" ] || [ "$(build_id "$debug")" != "$id" ] || ! "$tools-objdump" -h "$debug" | grep -q '\.debug_info'; then
      fault "$file: $(basename "$debug") in the debug zip is missing or of another build"
    elif ! grep -qE ' T _{1,3}stack_chk_fail$' <<<"$("$tools-nm" "$debug")"; then
      fault "$file: not built with the stack protector (no __stack_chk_fail of its own)"
    fi
    imports=$("$tools-objdump" -p "$shipped" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if grep -qix 'libssp-0.dll' <<<"$imports"; then
      fault "$file: imports libssp-0.dll (the stack protector's library is to be linked in)"
    fi
    case "$file" in
      */tessel-convert.exe)
        if grep -qiE '^(libstdc\+\+-6|libgcc_s_[a-z0-9]+-1|libwinpthread-1)\.dll$' <<<"$imports"; then
          fault "$file: imports the GCC runtime DLLs ($(grep -iE '^lib' <<<"$imports" | tr '\n' ' '))"
        fi ;;
    esac
  done
done
exit $status
