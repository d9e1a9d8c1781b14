#!/usr/bin/env bash
# Installs every artifact of dist/ (scripts/release.sh) as its users install
# it, each into a fresh place, and converts a file whose name is outside the
# Basic Multilingual Plane through it, with no LD_LIBRARY_PATH and no
# TESSEL_DUVU_LIBRARY. The stand-ins' packages stand in for the converter.
#
#   bash scripts/test-release-install.sh [deb] [tar] [python] [npm] [nuget] [windows]   (default: all)
#
# The Windows artifacts are not run here: their contents are checked (each
# expected file there, DLLs for the right processor, npm os/cpu fields).
# Each ecosystem's own conventions are checked on the artifacts by
# scripts/release-checks/ (debian.sh, windows.sh, nuget.sh, metadata.sh,
# linux-debug.sh).
#
# The Debian packages are installed with apt-get (root) and removed again,
# the i386 library and development packages beside the x86-64 ones.
# KEEP_SCRATCH=1 leaves the scratch folder (its path is in TMPDIR) behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
[ -f "$dist/SHA256SUMS" ] || { echo "test-release-install.sh: no dist/: run scripts/release.sh first" >&2; exit 1; }
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
version=$(bash scripts/project-version.sh)

unset LD_LIBRARY_PATH TESSEL_DUVU_LIBRARY PYTHONPATH NODE_PATH
export PLINTH_LOG_LEVEL=0
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-install.XXXXXX")
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
source_file=$scratch/in-😀-𝄞.bin
head -c 300000 /dev/urandom > "$source_file"

# shellcheck source=scripts/lib/check-count.sh
source scripts/lib/check-count.sh
same() { cmp -s "$source_file" "$1" || { echo "  $1 differs from the input"; return 1; }; }
says() { grep -qE -- "$2" <<<"$1" || { printf '  expected /%s/ in:\n%s\n' "$2" "$1"; return 1; }; }

# A C program (pkg-config) and a CMake project (find_package) link against
# the library where neither libtessel.so nor libplinth.so is on the linker's
# search path (the link stubs answer for them), and run once the stand-ins of
# folder STANDINS are on the loader's: link_without_converter WHERE PKG_CONFIG_PATH
# CMAKE_PREFIX_PATH STANDINS [LOADER_PATH].
link_without_converter() {
  local where=$1 pc_path=$2 prefix_path=$3 standins=$4 loader=${5:-} dir out
  dir=$scratch/link-$where
  rm -rf "$dir" && mkdir -p "$dir"
  if ldconfig -p | grep -qE '(libtessel|libplinth)\.so '; then
    echo "  this machine has a libtessel.so or libplinth.so on the linker's path:"; ldconfig -p | grep -E '(libtessel|libplinth)\.so '
    return 1
  fi
  cc -std=c11 "$root/tests/install/consumer.c" $(PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs tessel-duvu) \
      -o "$dir/app" > "$dir/cc.log" 2>&1 || { cat "$dir/cc.log"; return 1; }
  # Nothing of the link stubs is needed at run time.
  readelf -d "$dir/app" | grep -q 'NEEDED.*libtessel-duvu\.so\.0' &&
    ! readelf -d "$dir/app" | grep -qE 'NEEDED.*(libtessel|libplinth)\.so' || { echo "  the program needs more than libtessel-duvu.so.0"; return 1; }
  cmake -S "$root/tests/install/project" -B "$dir/cmake" -DCMAKE_PREFIX_PATH="$prefix_path" \
      -DCMAKE_BUILD_TYPE=Release > "$dir/cmake.log" 2>&1 &&
    cmake --build "$dir/cmake" >> "$dir/cmake.log" 2>&1 || { cat "$dir/cmake.log"; return 1; }
  out=$(LD_LIBRARY_PATH=$loader${loader:+:}$standins "$dir/app") && says "$out" "consumer: ok" &&
    out=$(LD_LIBRARY_PATH=$standins "$dir/cmake/consumer") && says "$out" "consumer: ok"
}
standins_tree() {  # the stand-ins' tarball unpacked, once: prints its lib/
  local dir=$scratch/standins-tree name=tessel-duvu-standins-$version-linux-$(uname -m)
  [ -d "$dir/$name" ] || { mkdir -p "$dir" && tar -xzf "$dist/$name.tar.gz" -C "$dir"; }
  echo "$dir/$name/lib"
}

# npm_cli MAJOR: prints the npm-cli.js of the newest npm MAJOR, fetched once
# into the cache (scripts/lib/cache.sh).
# shellcheck source=scripts/lib/cache.sh
source scripts/lib/cache.sh
cache=${TESSEL_DUVU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessel-duvu}/release-install
_fetch_npm() {
  local tarball
  tarball=$(cd "$2" && npm pack "npm@$1" --silent --loglevel=error | tail -n 1) &&
    tar -xzf "$2/$tarball" -C "$2" --strip-components=1 && rm -f "$2/$tarball"
}
npm_cli() {
  if ! cache_complete "$cache/npm-$1"; then cache_entry "$cache/npm-$1" _fetch_npm "$1" >&2; fi
  cache_complete "$cache/npm-$1" && echo "$cache/npm-$1/bin/npm-cli.js"
}

# -- Debian packages: apt-get install ./*.deb, then removed again.
test_deb() {
  local packages=(libtessel-duvu0 libtessel-duvu-dev tessel-duvu-tools tessel-duvu-standins)
  remove() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 remove -y -qq --purge "${packages[@]}" >/dev/null; }
  check "deb: lintian, symbols, shlibs, Multi-Arch, Suggests, pkg-config, stripped files and their build ids" \
    bash "$root/scripts/release-checks/debian.sh" "$dist/deb" "$version"
  # The library and its development files alone: programs link without the
  # converter on the machine.
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    "$dist"/deb/libtessel-duvu0_*.deb "$dist"/deb/libtessel-duvu-dev_*.deb >/dev/null
  check "deb: with libtessel-duvu-dev alone (no libtessel.so, no libplinth.so), pkg-config and CMake consumers link, and run with the stand-ins on the loader's path" \
    link_without_converter deb "" "" "$(standins_tree)"
  # The i386 library, development and stand-ins packages install beside the
  # x86-64 ones.
  local i386=("$dist"/deb/i386/libtessel-duvu0_*.deb "$dist"/deb/i386/libtessel-duvu-dev_*.deb
              "$dist"/deb/i386/tessel-duvu-standins_*.deb)
  packages+=(libtessel-duvu0:i386 libtessel-duvu-dev:i386 tessel-duvu-standins:i386)
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$dist"/deb/*.deb "${i386[@]}" >/dev/null
  check "deb: the amd64 and i386 stand-ins packages installed together" \
    bash -c 'dpkg -s tessel-duvu-standins:amd64 >/dev/null 2>&1 && dpkg -s tessel-duvu-standins:i386 >/dev/null 2>&1'
  local dir=$scratch/deb; mkdir -p "$dir"
  deb_checks() {
    local out version_text
    version_text=$(tessel-convert --version)
    out=$(MANWIDTH=80 man -l /usr/share/man/man1/tessel-convert.1.gz 2>&1) &&
      says "$out" "^SYNOPSIS" && says "$(zcat /usr/share/man/man1/tessel-convert.1.gz)" '^\.TH [^ ]+ 1 [0-9]{4}-[0-9]{2}-[0-9]{2} ' &&
      { ! grep -n '.\{81\}' <<<"$out" || { echo "  the manual page is wider than 80 columns there"; false; }; } || return 1
    says "$version_text" "^converter: /usr/lib/[^ ]*/libtessel.so \(tessel-duvu $version stand-in converter" &&
      tessel-convert convert "$source_file" "$dir/out-😀.bin" -q && same "$dir/out-😀.bin" &&
      cp "$root/tests/install/consumer.c" "$dir/app.c" &&
      cc -std=c11 "$dir/app.c" $(pkg-config --cflags --libs tessel-duvu) -o "$dir/app" &&
      out=$("$dir/app") && says "$out" "consumer: ok" &&
      cmake -S "$root/tests/install/project" -B "$dir/cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
      cmake --build "$dir/cmake" >/dev/null && out=$("$dir/cmake/consumer") && says "$out" "consumer: ok"
  }
  check "deb: apt-get install ./*.deb with the i386 library beside, tessel-convert, pkg-config and CMake consumers" deb_checks
  remove
  check "deb: removed again" bash -c '! command -v tessel-convert >/dev/null && ! dpkg -s libtessel-duvu0 >/dev/null 2>&1'
}

# -- The .tar.gz unpacked anywhere, used with the README's consumer commands.
test_tar() {
  local dir=$scratch/tar; mkdir -p "$dir/readme"
  tar -xzf "$dist/tessel-duvu-$version-linux-$(uname -m).tar.gz" -C "$dir"
  local prefix=$dir/tessel-duvu-$version-linux-$(uname -m)
  check "tar.gz: a plain install tree holds no stand-in" bash -c "! ls '$prefix'/lib/libtessel.so '$prefix'/lib/libplinth.so 2>/dev/null"
  check "tar.gz: with no libtessel.so or libplinth.so anywhere, pkg-config and CMake consumers link, and run with the stand-ins on the loader's path" \
    link_without_converter tar "$prefix/lib/pkgconfig" "$prefix" "$(standins_tree)" "$prefix/lib"
  # The stand-ins' tree unpacked over it puts the converter beside the library.
  tar -xzf "$dist/tessel-duvu-standins-$version-linux-$(uname -m).tar.gz" -C "$dir"
  cp -r "$dir/tessel-duvu-standins-$version-linux-$(uname -m)/lib/." "$prefix/lib/"
  tar_checks() {
    local out
    out=$(sh "$root/tests/install/readme-consumers.sh" "$prefix" "$dir/readme") &&
      says "$out" "^$prefix/lib/libtessel-duvu.so.0 0\$" &&
      cmake -S "$root/tests/install/project" -B "$dir/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
      cmake --build "$dir/cmake" >/dev/null && out=$("$dir/cmake/consumer") && says "$out" "consumer: ok" &&
      "$prefix/bin/tessel-convert" convert "$source_file" "$dir/out-😀.bin" -q && same "$dir/out-😀.bin"
  }
  check "tar.gz: README's pkg-config, Python and CMake consumers, tessel-convert" tar_checks
  # The tree's Node.js package as docs/installing.md installs it, with this
  # machine's npm and with npm 9 (whose default was to copy a folder).
  tree_npm_run() {  # tree_npm_run NAME NPM...
    local app=$dir/npm-$1 out; shift
    mkdir -p "$app" && echo '{"name": "tree-app", "version": "1.0.0", "private": true}' > "$app/package.json" &&
      (cd "$app" && "$@" install --install-links=false --no-audit --no-fund --loglevel=error \
         "$prefix/share/tessel-duvu/node" >/dev/null) &&
      out=$(cd "$app" && node -e "const t = require('tessel-duvu');
t.convert(process.argv[1], process.argv[2]).then(() => console.log('library:', new t.Library().path))" \
        "$source_file" "$app/out-😀.bin") &&
      says "$out" "^library: $prefix/lib/libtessel-duvu.so.0\$" && same "$app/out-😀.bin"
  }
  check "tar.gz: npm $(npm --version) install of share/tessel-duvu/node, a conversion with the tree's library" \
    tree_npm_run this npm
  if npm9=$(npm_cli 9); then
    check "tar.gz: npm 9 install of share/tessel-duvu/node, a conversion with the tree's library" \
      tree_npm_run npm9 node "$npm9"
  else
    check "tar.gz: npm 9 (the npm package) fetched" false
  fi
  check "tar.gz, wheels, npm, NuGet: Linux binaries stripped, their build ids' files in the -debug tarballs" \
    bash "$root/scripts/release-checks/linux-debug.sh" "$dist" "$version"
}

# -- The wheels, with pip into fresh virtual environments of each python3.
test_python() {
  local interpreters=(/usr/bin/python3)
  local other; other=$(command -v python3)
  [ "$(readlink -f "$other")" != "$(readlink -f /usr/bin/python3)" ] && interpreters+=("$other")
  local probe='import sys, tessel_duvu
with tessel_duvu.convert(sys.argv[1], sys.argv[2]) as task:
    pass
info = tessel_duvu.converter()
print("library:", tessel_duvu.load().path)
print("converter:", info.tessel.path, info.is_standin)'
  local python index=0
  for python in "${interpreters[@]}"; do
    index=$((index + 1))
    local venv=$scratch/venv-$index
    python_checks() {
      local out
      "$python" -m venv "$venv" &&
        "$venv/bin/pip" install -q --no-index "$dist"/python/tessel_duvu-"$version"-*_"$(uname -m)".whl \
          "$dist"/python/tessel_duvu_standins-"$version"-*_"$(uname -m)".whl &&
        out=$(cd "$scratch" && "$venv/bin/python" -c "$probe" "$source_file" "$scratch/py-$index-😀.bin") &&
        says "$out" "^library: $venv/lib/python3[^ ]*/site-packages/tessel_duvu/libtessel-duvu.so\$" &&
        says "$out" "^converter: $venv/lib/python3[^ ]*/site-packages/tessel_duvu_standins/libtessel.so True\$" &&
        same "$scratch/py-$index-😀.bin"
    }
    check "python: pip install of the wheels into a fresh venv of $python ($("$python" --version))" python_checks
  done
  local tested=() python
  for python in "${interpreters[@]}"; do
    tested+=("$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')")
  done
  mapfile -t tested < <(printf "%s\n" "${tested[@]}" | sort -u)
  check "metadata: no placeholder web address in any package; the wheels name Python ${tested[*]}" \
    bash "$root/scripts/release-checks/metadata.sh" "$dist" "$version" "${tested[@]}"
}

# -- The npm tarballs, npm install into a fresh folder; CommonJS and ESM.
test_npm() {
  local app=$scratch/npm-app; mkdir -p "$app"
  cp "$root"/tests/install/npm-app/* "$app/"
  npm_checks() {
    local out
    # This platform's packages: the Windows and arm64 ones are npm's to skip
    # (as an optional dependency), never to be installed here by name.
    local tarballs=() tarball
    for tarball in "$dist"/npm/*.tgz; do
      case "$tarball" in */tessel-duvu-win32-*|*/tessel-duvu-linux-arm64-*) ;; *) tarballs+=("$tarball") ;; esac
    done
    (cd "$app" && npm install --no-audit --no-fund --loglevel=error "${tarballs[@]}" >/dev/null) &&
      out=$(cd "$app" && node cjs.js "$source_file" "$scratch/cjs-😀.bin") &&
      says "$out" "^library: $app/node_modules/@tessel-duvu/linux-x64/libtessel-duvu.so\$" &&
      says "$out" "^converter: $app/node_modules/tessel-duvu-standins/linux-x64/libtessel.so true\$" &&
      same "$scratch/cjs-😀.bin" &&
      out=$(cd "$app" && node esm.mjs "$source_file" "$scratch/esm-😀.bin") &&
      says "$out" "^converter: $app/node_modules/tessel-duvu-standins/linux-x64/libtessel.so true\$" &&
      same "$scratch/esm-😀.bin"
  }
  check "npm: npm install of the tarballs, CommonJS and ESM" npm_checks
  # Without its optional dependencies: the error names the platform package first.
  local bare=$scratch/npm-bare; mkdir -p "$bare"
  echo '{ "name": "bare", "private": true }' > "$bare/package.json"
  npm_omitted_checks() {
    local out
    (cd "$bare" && npm install --no-audit --no-fund --loglevel=error --omit=optional \
        "$dist/npm/tessel-duvu-$version.tgz" >/dev/null) &&
      ! out=$(cd "$bare" && node -e "require('tessel-duvu').load()" 2>&1) &&
      says "$out" "^Error: cannot load libtessel-duvu.so: the platform package @tessel-duvu/linux-x64 \(the library for linux-x64\) is not installed: npm install @tessel-duvu/linux-x64" &&
      out=$(tar -xzOf "$dist/npm/tessel-duvu-linux-x64-$version.tgz" package/package.json) &&
      says "$(node -e 'const p = JSON.parse(process.argv[1]); console.log(p.os, p.cpu, p.libc)' "$out")" "^\[ 'linux' \] \[ 'x64' \] \[ 'glibc' \]\$"
  }
  check "npm: --omit=optional names @tessel-duvu/linux-x64 and linux-x64 first; the platform package is for glibc" npm_omitted_checks
}

# -- The NuGet packages from a local folder feed into a fresh console app.
test_nuget() {
  if ! command -v dotnet >/dev/null; then
    echo "SKIP nuget: no .NET SDK (dotnet) on this machine"
    return
  fi
  local app=$scratch/nuget-app; mkdir -p "$app"
  cat > "$app/NuGet.config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="release" value="$dist/nuget" />
    <add key="machine-packages" value="/opt/nuget/packages" />
  </packageSources>
</configuration>
EOF
  cp "$root"/tests/install/dotnet-app/* "$app/"
  nuget_checks() {
    local out
    NUGET_PACKAGES=$scratch/nuget-packages dotnet build "$app/App.csproj" -nologo -v quiet -p:TesselDuvuVersion="$version" -o "$app/out" >/dev/null &&
      out=$("$app/out/App" "$source_file" "$scratch/nuget-😀.bin") &&
      says "$out" "^converter: $app/out/[^ ]*libtessel.so True\$" &&
      same "$scratch/nuget-😀.bin"
  }
  check "nuget: a console app restored from the local feed, offline" nuget_checks
  nuget_reading_checks() {
    local out
    # Reading TesselDuvu.Converter calls nothing that logs (the logger at its default level).
    out=$(PLINTH_LOG_LEVEL=3 "$app/out/App" converter 2>&1 >/dev/null) &&
      { [ -z "$out" ] || { echo "  reading TesselDuvu.Converter wrote to standard error: $out"; false; }; } &&
      # Without the converter beside it: the loader's own cause first.
      cp -r "$app/out" "$app/bare" && find "$app/bare" \( -name libtessel.so -o -name libplinth.so \) -delete &&
      ! out=$("$app/bare/App" converter) &&
      says "$(head -n 1 <<<"$out")" "^libtessel-duvu.so could not be loaded: libtessel.so: cannot open shared object file"
  }
  check "nuget: reading TesselDuvu.Converter writes nothing to stderr; a missing libtessel.so is named first" nuget_reading_checks
  # The README's .NET quick start, as it stands, on the packages of dist/.
  local readme=$scratch/nuget-readme; mkdir -p "$readme/examples"
  cp -r "$root/examples/dotnet" "$readme/examples/"
  ln -s "$dist" "$readme/dist"
  nuget_readme_checks() {
    local out
    out=$(cd "$readme" && NUGET_PACKAGES=$scratch/nuget-packages sh -eu examples/dotnet/quickstart-sdk.sh 2>&1) &&
      says "$out" "^converted in.bin into out.bin\$" && [ "$(cat "$readme/out.bin")" = "some media" ] ||
      { echo "$out" | tail -n 5; false; }
  }
  check "nuget: the README's quick start (dotnet new console, dotnet add package from dist/nuget)" nuget_readme_checks
  check "nuget: the .snupkg's portable PDBs; net48 projects (AnyCPU, x86, x64) get the DLLs beside them" \
    bash "$root/scripts/release-checks/nuget.sh" "$dist/nuget" "$version"
}

# -- The Windows artifacts (not run here): each zip, npm tarball and NuGet
# package holds the files a Windows user needs, for the right processor.
# Lists an archive's entries (zip, nupkg: a zip; .tgz), one a line.
entries() {
  case "$1" in
    *.tgz) tar -tzf "$1" ;;
    *) python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1" ;;
  esac
}
# has ARCHIVE ENTRY...: every entry is in the archive.
has() {
  local archive=$1 list entry status=0; shift
  list=$(entries "$archive") || return 1
  for entry in "$@"; do
    grep -qxF -- "$entry" <<<"$list" || { echo "  $(basename "$archive") lacks $entry"; status=1; }
  done
  return $status
}
# lacks ARCHIVE PATTERN: no entry matches the (extended) pattern.
lacks() {
  local found; found=$(entries "$1" | grep -E -- "$2") || return 0
  echo "  $(basename "$1") holds $found"; return 1
}
# pe_machine ARCHIVE ENTRY MACHINE: the DLL is a PE file for x64 (8664) or x86 (14c).
pe_machine() {
  python3 - "$@" <<'EOF'
import struct, sys, tarfile, zipfile
archive, entry, machine = sys.argv[1:]
if archive.endswith('.tgz'):
    data = tarfile.open(archive).extractfile(entry).read()
else:
    data = zipfile.ZipFile(archive).read(entry)
offset = struct.unpack_from('<I', data, 0x3c)[0]
ok = data[:2] == b'MZ' and data[offset:offset + 4] == b'PE\0\0'
found = struct.unpack_from('<H', data, offset + 4)[0] if ok else None
if found != int(machine, 16):
    sys.exit(f'  {entry} in {archive.rsplit("/", 1)[-1]}: machine {found and hex(found)}, expected 0x{machine}')
EOF
}
test_windows() {
  if [ ! -d "$dist/windows" ]; then
    echo "SKIP windows: dist/ has no Windows artifacts (release.sh said why)"
    return
  fi
  check "windows: version resources, tessel-convert.exe's manifest, MSVC links (/SAFESEH on x86), debugging files" \
    bash "$root/scripts/release-checks/windows.sh" "$dist/windows" "$version"
  local runtime=(libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  local win_arch npm_cpu machine name extra
  for win_arch in x64 x86; do
    case "$win_arch" in
      x64) npm_cpu=x64; machine=8664; extra=() ;;
      x86) npm_cpu=ia32; machine=14c; extra=("${runtime[@]}") ;;
    esac
    name=tessel-duvu-$version-windows-$win_arch
    local sname=tessel-duvu-standins-$version-windows-$win_arch
    local zip=$dist/windows/$name.zip standins_zip=$dist/windows/tessel-duvu-standins-$version-windows-$win_arch.zip
    zip_checks() {
      has "$zip" "$name/bin/tessel-duvu.dll" "${extra[@]/#/$name/bin/}" \
          "$name/lib/libtessel-duvu.dll.a" "$name/lib/tessel-duvu.lib" "$name/lib/tessel-duvu.def" \
          "$name/include/tessel-duvu/tessel-duvu.h" "$name/include/tessel-duvu/version.h" \
          "$name/LICENSE" "$name/README.md" "$name/docs/windows.md" "$name/docs/windows-bindings.md" &&
        lacks "$zip" '(^|/)(tessel|plinth)\.dll$' &&
        pe_machine "$zip" "$name/bin/tessel-duvu.dll" "$machine" &&
        python3 -c 'import sys, zipfile; sys.exit(0 if sys.argv[3].encode() in zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]) else "  version.h does not say " + sys.argv[3])' \
          "$zip" "$name/include/tessel-duvu/version.h" "#define TESSEL_DUVU_VERSION_STRING \"$version\"" &&
        has "$standins_zip" "$sname/bin/tessel.dll" "$sname/bin/plinth.dll" "$sname/LICENSE" "$sname/README.md" \
            "$sname/docs/windows.md" &&
        lacks "$standins_zip" 'tessel-duvu\.dll$' && pe_machine "$standins_zip" "$sname/bin/tessel.dll" "$machine"
    }
    check "windows $win_arch: the zips hold the DLLs, import libraries, .def and headers; the stand-ins apart" zip_checks
    local tgz=$dist/npm/tessel-duvu-win32-$npm_cpu-$version.tgz
    npm_windows_checks() {
      has "$tgz" package/tessel-duvu.dll "${extra[@]/#/package/}" package/package.json package/README.md package/LICENSE &&
        has "$dist/npm/tessel-duvu-standins-$version.tgz" "package/win32-$npm_cpu/tessel.dll" "package/win32-$npm_cpu/plinth.dll" &&
        pe_machine "$dist/npm/tessel-duvu-standins-$version.tgz" "package/win32-$npm_cpu/tessel.dll" "$machine" &&
        pe_machine "$tgz" package/tessel-duvu.dll "$machine" &&
        tar -xzOf "$tgz" package/package.json | node -e '
          const [name, cpu] = process.argv.slice(1);
          const p = JSON.parse(require("node:fs").readFileSync(0, "utf8"));
          const ok = p.name === name && p.os.join() === "win32" && p.cpu.join() === cpu;
          if (!ok) { console.log(`  package.json: ${p.name} os ${p.os} cpu ${p.cpu}`); process.exit(1); }' \
          "@tessel-duvu/win32-$npm_cpu" "$npm_cpu" &&
        tar -xzOf "$dist/npm/tessel-duvu-$version.tgz" package/package.json | node -e '
          const [name, version] = process.argv.slice(1);
          const p = JSON.parse(require("node:fs").readFileSync(0, "utf8"));
          if ((p.optionalDependencies || {})[name] !== version) { console.log(`  tessel-duvu does not take in ${name}`); process.exit(1); }' \
          "@tessel-duvu/win32-$npm_cpu" "$version"
    }
    check "windows $win_arch: npm @tessel-duvu/win32-$npm_cpu (os win32, cpu $npm_cpu), in tessel-duvu's optionalDependencies; the stand-ins' win32-$npm_cpu/" npm_windows_checks
    nuget_windows_checks() {
      has "$dist/nuget/tessel-duvu.$version.nupkg" "runtimes/win-$win_arch/native/tessel-duvu.dll" \
          "${extra[@]/#/runtimes/win-$win_arch/native/}" "runtimes/linux-x64/native/libtessel-duvu.so" &&
        pe_machine "$dist/nuget/tessel-duvu.$version.nupkg" "runtimes/win-$win_arch/native/tessel-duvu.dll" "$machine" &&
        has "$dist/nuget/tessel-duvu-standins.$version.nupkg" \
          "runtimes/win-$win_arch/native/tessel.dll" "runtimes/win-$win_arch/native/plinth.dll" &&
        lacks "$dist/nuget/tessel-duvu.$version.nupkg" '(^|/)(tessel|plinth)\.dll$'
    }
    check "windows $win_arch: NuGet runtimes/win-$win_arch/native in tessel-duvu and tessel-duvu-standins" nuget_windows_checks
  done
}

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(deb tar python npm nuget windows)
for step in "${steps[@]}"; do
  case "$step" in
    deb|tar|python|npm|nuget|windows) "test_$step" ;;
    *) echo "test-release-install.sh: unknown step '$step'" >&2; exit 2 ;;
  esac
done
echo "release install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
