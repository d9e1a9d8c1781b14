#!/usr/bin/env bash
# Builds every release artifact from the sources into dist/, with SHA256SUMS:
#
#   dist/deb/        libtessel-duvu0, libtessel-duvu-dev, tessel-duvu-tools,
#                    tessel-duvu-standins (.deb, CPack; checked by lintian), and
#                    their debugging information, the -dbgsym packages (.ddeb);
#                    dist/deb/i386/ the same for i386
#   dist/            tessel-duvu-VERSION-linux-ARCH.tar.gz (the install tree) and
#                    tessel-duvu-standins-VERSION-linux-ARCH.tar.gz (the stand-ins),
#                    each with NAME-debug.tar.gz, the debugging files by build id
#   dist/python/     the manylinux wheel with libtessel-duvu.so, the sdist, and the
#                    tessel-duvu-standins wheel
#   dist/npm/        tessel-duvu, @tessel-duvu/linux-x64 (the native library),
#                    @tessel-duvu/win32-x64 and win32-ia32 (tessel-duvu.dll),
#                    @tessel-duvu/linux-arm64, tessel-duvu-standins (a folder
#                    per platform: linux-x64/, linux-arm64/, win32-x64/,
#                    win32-ia32/)
#   dist/nuget/      tessel-duvu (managed assembly + runtimes/linux-x64/native,
#                    win-x64/native, win-x86/native), tessel-duvu-standins
#   dist/windows/    tessel-duvu-VERSION-windows-x64.zip and -x86.zip (the DLLs,
#                    import libraries, .def and headers) and
#                    tessel-duvu-standins-VERSION-windows-x64.zip and -x86.zip;
#                    each with NAME-debug.zip, the debugging files
#
# The Windows builds are scripts/test-windows.sh --build-only (build-windows/,
# MinGW-w64; installs the cross compilers when missing).
# The linux-arm64 artifacts (tarballs, wheels, dist/deb/arm64/, the npm
# platform package, the NuGet packages' runtimes/linux-arm64/native) are
# scripts/release-arm64.sh's.
# The stand-ins are for tests: they copy bytes and convert nothing.
#
# The release ends by checking dist/ against the release's list of artifacts
# (contract/release-artifacts.json, scripts/lib/release-artifacts.py) and
# fails naming what is missing. A step that fails fails the release, named;
# so does one this machine cannot run (no aarch64 emulation, no root for the
# Debian systems, ...), unless an option leaves its platforms out.
#
#   bash scripts/release.sh               everything (needs scripts/setup.sh --release)
#   bash scripts/release.sh --no-lint     without lintian
#   bash scripts/release.sh --no-windows  without the Windows artifacts
#   bash scripts/release.sh --no-arm64    without the linux-arm64 artifacts
#   bash scripts/release.sh --only ECOSYSTEM
#       one ecosystem's linux-x64 packages for this machine, from the local
#       build (build/, the default preset; configured and brought up to date
#       first): nuget, wheel, npm, deb or tarball (the install tree and its
#       stand-ins), in dist/ (made anew). Its library is the local build's,
#       linked against this machine's jansson and Boost: for this machine and
#       its like, not for publishing.
#
# Work happens in build-release/ (made anew), build-portable/ and build-windows/
# (kept, shared with scripts/test-windows.sh); nothing else of the tree is
# written (with --only: build-release/only-ECOSYSTEM, kept, and build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

lint=1
windows=1
arm64_wanted=1
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --no-lint) lint=0 ;;
    --no-windows) windows=0 ;;
    --no-arm64) arm64_wanted=0 ;;
    --only) only=${2-}; shift || true ;;
    --only=*) only=${1#--only=} ;;
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;p}' "$0"; exit 0 ;;
    *) echo "release.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$only" in
  ''|nuget|wheel|npm|deb|tarball) ;;
  *) echo "release.sh: --only takes nuget, wheel, npm, deb or tarball, not '$only'" >&2; exit 2 ;;
esac

version=$(bash scripts/project-version.sh)
[ -n "$version" ] || { echo "release.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
# A platform's names (npm package, NuGet runtime, archive name) are the
# release's list's: platform_name PLATFORM KEY.
platform_name() { python3 scripts/lib/release-artifacts.py platform "$1" "$2"; }
arch=$(uname -m)
case "$arch" in
  x86_64) npm_platform=$(platform_name linux-x64 npm); dotnet_rid=$(platform_name linux-x64 nuget) ;;
  *) echo "release.sh: packages are made for x86_64 only (this machine is $arch)" >&2; exit 1 ;;
esac
jobs=${JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
work=$root/build-release
dist=$root/dist
if [ -n "$only" ]; then
  work=$root/build-release/only-$only
  rm -rf "$dist" "$work/stage"
  mkdir -p "$work"
else
  rm -rf "$work" "$dist"
  mkdir -p "$work"
fi
mkdir -p "$dist"
# Dates written into the artifacts (changelogs, the manual page, archive
# times) are the last commit's, so that a build from the same sources gives
# the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
current_step=
step() { current_step=$*; printf '\n== release %s: %s\n' "$version" "$*"; }
# A release that stops says in which step.
trap 'release_status=$?; [ "$release_status" -eq 0 ] || echo "release.sh: the release failed in its step \"$current_step\" (exit status $release_status)" >&2' EXIT
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1

common_cmake=(-DCMAKE_BUILD_TYPE=Release -DTESSEL_DUVU_BUILD_TESTS=OFF -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF)

# -- Debian packages: prefix /usr, the system's library folder, no run paths;
# built with debugging information, which goes into the -dbgsym packages.
# The i386 ones (dist/deb/i386/) install beside the x86-64 ones.
debian_packages() {  # debian_packages BUILD_DIR OUT_DIR [CMAKE_ARGS...]
  local build=$1 out=$2; shift 2
  cmake -S . -B "$build" "${common_cmake[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DTESSEL_DUVU_BINDING_DOTNET=OFF -DTESSEL_DUVU_DEBIAN_PACKAGES=ON -DTESSEL_DUVU_INSTALL_RUN_PATHS=OFF "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  (cd "$build" && cpack -G DEB >/dev/null)
  mkdir -p "$out"
  mv "$build"/*.deb "$build"/*.ddeb "$out/"
}
make_debs() {  # make_debs [i386]
  step "Debian packages"
  debian_packages "$work/deb" "$dist/deb"
  [ "${1-}" = i386 ] || return 0
  debian_packages "$work/deb-i386" "$dist/deb/i386" -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake \
    -DTESSEL_DUVU_BINDING_NODE=OFF
}
lint_debs() {
  [ "$lint" -eq 1 ] || return 0
  # Errors fail the release; warnings are shown.
  lintian --tag-display-limit 0 --fail-on error "$dist"/deb/*.deb $(ls "$dist"/deb/i386/*.deb 2>/dev/null)
}

# -- The relocatable install tree: lib/, run paths from $ORIGIN. Its library
# is the one the Python, Node.js and .NET packages carry. Built in a Debian 11
# system, so that it runs on any glibc Linux from Debian 11 on.
tree_name=tessel-duvu-$version-$(platform_name linux-x64 archive)
standins_name=tessel-duvu-standins-$version-$(platform_name linux-x64 archive)
native=$work/native
# shellcheck source=scripts/lib/linux-tarballs.sh
source scripts/lib/linux-tarballs.sh
# The native files the packages carry, from an install tree and its stand-ins.
take_native() {
  rm -rf "$native/library" "$native/standins"
  mkdir -p "$native/library" "$native/standins"
  cp "$work/$tree_name/lib/libtessel-duvu.so.$version" "$native/library/libtessel-duvu.so"
  cp "$work/$standins_name/lib/libtessel.so" "$work/$standins_name/lib/libplinth.so" "$native/standins/"
}
make_tree() {
  step "install tree"
  bash scripts/portable-build.sh "$work/$tree_name" "$work/$standins_name" "$work/$tree_name-debug" "$work/$standins_name-debug"
  bundle_node_modules "$work/$tree_name" linux-x64
  pack_linux_tarballs "$work" "$dist" "$tree_name" "$standins_name"
  take_native
}
# --only: the install tree and the stand-ins installed from the local build
# (build/), their debugging information split off as the release's are.
make_local_tree() {
  step "install tree from the local build (build/)"
  [ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
  cmake --build build -j"$jobs" >/dev/null
  rm -rf "$work/$tree_name" "$work/$standins_name" "$work/$tree_name-debug" "$work/$standins_name-debug"
  cmake --install build --prefix "$work/$tree_name" >/dev/null
  cmake --install build --prefix "$work/$standins_name" --component standins >/dev/null
  # shellcheck source=scripts/lib/split-debug.sh
  source "$root/scripts/lib/split-debug.sh"
  split_debug_tree "$work/$tree_name" "$work/$tree_name-debug"
  split_debug_tree "$work/$standins_name" "$work/$standins_name-debug"
  take_native
}

# -- Windows: the DLLs of build-windows/<arch> (scripts/test-windows.sh
# --build-only), installed as cmake/WindowsInstall.cmake lays them out, in
# one zip per architecture; the stand-ins in zips of their own. Their DLLs
# also go into the npm and NuGet packages below.
windows_built=()
windows_artifacts() {
  step "Windows zips"
  if [ "$windows" -eq 0 ]; then
    echo "Windows artifacts: left out (--no-windows)"
    return 0
  fi
  local rc=0
  # Its messages (stderr) are shown, the compilers' output kept in a log.
  ARCHS="x86_64 i686" TESSEL_DUVU_WINDOWS_BUILD_ONLY=1 bash scripts/test-windows.sh > "$work/windows-build.log" || rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
    cat "$work/windows-build.log"
  fi
  if [ "$rc" -eq 3 ]; then
    echo "release.sh: this machine cannot build the Windows artifacts (said above); --no-windows leaves them out" >&2
    return 1
  elif [ "$rc" -ne 0 ]; then
    echo "release.sh: the Windows build failed" >&2
    return 1
  fi
  mkdir -p "$dist/windows"
  local build_arch win_arch name standins prefix target flags archive
  for build_arch in x86_64 i686; do
    case "$build_arch" in x86_64) win_arch=x64 ;; i686) win_arch=x86 ;; esac
    prefix=$root/build-windows/$build_arch
    [ -f "$prefix/bin/tessel-duvu.dll" ] || { echo "release.sh: no $prefix/bin/tessel-duvu.dll" >&2; return 1; }
    # Hardened as the Linux builds are (cmake/Hardening.cmake): the flags each
    # shipped module was compiled with.
    for target in tessel-duvu-objects tessel plinth tessel-convert; do
      flags=$(cat "$prefix"/CMakeFiles/"$target".dir/flags.make "$prefix"/*/CMakeFiles/"$target".dir/flags.make 2>/dev/null || true)
      if ! grep -q -- '-fstack-protector-strong' <<<"$flags" || ! grep -q -- '-D_FORTIFY_SOURCE=2' <<<"$flags"; then
        echo "release.sh: $build_arch's $target is not compiled with -fstack-protector-strong and -D_FORTIFY_SOURCE=2" >&2
        return 1
      fi
    done
    archive=$(platform_name "windows-$win_arch" archive)
    name=tessel-duvu-$version-$archive
    standins=tessel-duvu-standins-$version-$archive
    cmake --install "$prefix" --prefix "$work/$name" >/dev/null
    cmake --install "$prefix" --prefix "$work/$standins" --component standins >/dev/null
    # Our binaries stripped, their debugging information in zips of its own
    # (NAME-debug.zip: NAME/bin/FILE.debug, found by .gnu_debuglink beside FILE).
    rm -rf "$work/debug"
    windows_split_debug "$build_arch" "$work/$name/bin/tessel-duvu.dll" "$work/debug/$name/bin"
    windows_split_debug "$build_arch" "$work/$name/bin/tessel-convert.exe" "$work/debug/$name/bin"
    windows_split_debug "$build_arch" "$work/$standins/bin/tessel.dll" "$work/debug/$standins/bin"
    windows_split_debug "$build_arch" "$work/$standins/bin/plinth.dll" "$work/debug/$standins/bin"
    windows_zip "$work/debug" "$name" "$dist/windows/$name-debug.zip"
    windows_zip "$work/debug" "$standins" "$dist/windows/$standins-debug.zip"
    # The GCC runtime DLLs (x86) are copied as the compiler has them, with
    # their debugging sections: those go.
    find "$work/$name/bin" -maxdepth 1 -name '*.dll' ! -name tessel-duvu.dll \
      -exec "$build_arch-w64-mingw32-strip" --strip-debug {} +
    cp LICENSE README.md CHANGELOG.md "$work/$name/"
    cp LICENSE standins/README.md "$work/$standins/"
    # The Windows pages the READMEs link to, at the same place.
    mkdir -p "$work/$name/docs" "$work/$standins/docs"
    cp docs/windows.md docs/windows-bindings.md "$work/$name/docs/"
    cp docs/windows.md "$work/$standins/docs/"
    windows_zip "$work" "$name" "$dist/windows/$name.zip"
    windows_zip "$work" "$standins" "$dist/windows/$standins.zip"
    # What the packages carry: the DLL with the runtime DLLs it needs (x86).
    mkdir -p "$native/win-$win_arch/library" "$native/win-$win_arch/standins"
    find "$work/$name/bin" -maxdepth 1 -name '*.dll' -exec cp {} "$native/win-$win_arch/library/" \;
    cp "$work/$standins"/bin/tessel.dll "$work/$standins"/bin/plinth.dll "$native/win-$win_arch/standins/"
    windows_built+=("$win_arch")
  done
}
# windows_split_debug ARCH FILE DIR: FILE's debugging information into
# DIR/FILE.debug (same build id), FILE stripped and naming it.
# shellcheck source=scripts/lib/split-debug.sh
source "$root/scripts/lib/split-debug.sh"
windows_split_debug() { split_debug "$1-w64-mingw32-" "$2" "$3/$(basename "$2").debug"; }
# Zips folder $2 of $1 into $3, entries sorted, times fixed (reproducible).
windows_zip() {
  python3 - "$@" <<'EOF'
import os, sys, time, zipfile
base, name, out = sys.argv[1:]
stamp = time.gmtime(max(int(os.environ.get('SOURCE_DATE_EPOCH', '315532800')), 315532800))[:6]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
    for folder, dirs, files in os.walk(os.path.join(base, name)):
        dirs.sort()
        for file in sorted(files):
            path = os.path.join(folder, file)
            entry = zipfile.ZipInfo(os.path.relpath(path, base).replace(os.sep, '/'), stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, 'rb') as data:
                archive.writestr(entry, data.read())
EOF
}

# -- Python: offline, from Debian's python3 with its setuptools and wheel.
debian_python=/usr/bin/python3
# The native libraries are built for manylinux_2_31 (scripts/portable-build.sh).
pip_wheel=$(ls /usr/share/python-wheels/pip-*.whl | sort | tail -n 1)
pip() { "$debian_python" "$pip_wheel/pip" "$@"; }
make_python() {
step "Python wheels and sdist"
mkdir -p "$dist/python"
# (--only: the local build's, which needs this machine's jansson and Boost:
# a plain linux_ tag, never taken for a manylinux wheel.)
if [ -n "$only" ]; then
  export PIP_CONFIG_SETTINGS=--build-option=--plat-name=linux_$arch
else
  export PIP_CONFIG_SETTINGS=--build-option=--plat-name=manylinux_2_31_$arch
fi
local stage=$work/python/tessel-duvu
rm -rf "$work/python"
mkdir -p "$stage"
cp python/pyproject.toml python/setup.py python/README.md LICENSE "$stage/"
cp -r python/tessel_duvu "$stage/"
find "$stage" -name __pycache__ -prune -exec rm -rf {} +
(cd "$stage" && "$debian_python" -c 'import sys
from setuptools import build_meta
print(build_meta.build_sdist(sys.argv[1]))' "$dist/python" >/dev/null)
cp python/packaging/setup.py "$stage/"
cp "$native/library/libtessel-duvu.so" "$stage/tessel_duvu/"
pip wheel --no-build-isolation --no-deps --no-index -q -w "$dist/python" "$stage"
stage=$work/python/tessel-duvu-standins
mkdir -p "$stage"
cp -r python/packaging/standins/. "$stage/"
cp LICENSE python/packaging/setup.py "$stage/"
sed -i "s/@VERSION@/$version/" "$stage/pyproject.toml"
cp "$native"/standins/*.so "$stage/tessel_duvu_standins/"
pip wheel --no-build-isolation --no-deps --no-index -q -w "$dist/python" "$stage"
unset PIP_CONFIG_SETTINGS
}

# -- linux-arm64: tarballs, wheels, Debian packages; its libraries for npm and NuGet.
arm64=$native/linux-arm64
make_arm64() {
  step "linux-arm64"
  if [ "$arm64_wanted" -eq 0 ]; then
    echo "linux-arm64 artifacts: left out (--no-arm64)"
    return 0
  fi
  local rc=0
  bash scripts/release-arm64.sh "$work" "$dist" "$arm64" $([ "$lint" -eq 1 ] || echo --no-lint) || rc=$?
  case "$rc" in
    0) ;;
    3) echo "release.sh: this machine cannot build the linux-arm64 artifacts (said above); --no-arm64 leaves them out" >&2
       return 1 ;;
    *) return "$rc" ;;
  esac
}

# -- Node.js: the binding, its platform package, the stand-ins.
make_npm() {
step "npm packages"
mkdir -p "$dist/npm"
local stage=$work/npm entry platform library win_arch win_npm dir arm64_npm
rm -rf "$stage"
arm64_npm=$(platform_name linux-arm64 npm)
# The platform packages: npm's platform-cpu names, the folder of their files.
npm_platforms=("$npm_platform=$native/library")
[ -d "$arm64/library" ] && npm_platforms+=("$arm64_npm=$arm64/library")
for win_arch in "${windows_built[@]}"; do
  win_npm=$(platform_name "windows-$win_arch" npm)
  npm_platforms+=("$win_npm=$native/win-$win_arch/library")
done
mkdir -p "$stage/tessel-duvu" "$stage/standins"
cp -r bindings/node/lib bindings/node/index.d.ts bindings/node/package.json LICENSE "$stage/tessel-duvu/"
cp bindings/node/packaging/README.md "$stage/tessel-duvu/"
for entry in "${npm_platforms[@]}"; do
  platform=${entry%%=*}
  mkdir -p "$stage/platform-$platform"
  cp "${entry#*=}"/* LICENSE "$stage/platform-$platform/"
  case "$platform" in win32-*) library=tessel-duvu.dll ;; *) library=libtessel-duvu.so ;; esac
  sed -e "s/@PLATFORM@/$platform/g" -e "s/@LIBRARY@/$library/g" bindings/node/packaging/platform-README.md \
    > "$stage/platform-$platform/README.md"
done
cp LICENSE "$stage/standins/"
mkdir -p "$stage/standins/$npm_platform"
cp "$native"/standins/*.so "$stage/standins/$npm_platform/"
if [ -d "$arm64/standins" ]; then
  mkdir -p "$stage/standins/$arm64_npm"
  cp "$arm64"/standins/*.so "$stage/standins/$arm64_npm/"
fi
for win_arch in "${windows_built[@]}"; do
  win_npm=$(platform_name "windows-$win_arch" npm)
  mkdir -p "$stage/standins/$win_npm"
  cp "$native/win-$win_arch"/standins/*.dll "$stage/standins/$win_npm/"
done
cp bindings/node/packaging/standins-README.md "$stage/standins/README.md"
node - "$stage" "$version" "$npm_platform" "${npm_platforms[@]%%=*}" <<'EOF'
const fs = require('node:fs');
const path = require('node:path');
const [stage, version, linuxPlatform, ...platforms] = process.argv.slice(2);
const write = (dir, json) => fs.writeFileSync(path.join(stage, dir, 'package.json'), JSON.stringify(json, null, 2) + '\n');
const binding = JSON.parse(fs.readFileSync(path.join(stage, 'tessel-duvu', 'package.json'), 'utf8'));
if (binding.version !== version) throw new Error(`package.json is ${binding.version}, the project ${version}`);
delete binding.scripts;
delete binding.devDependencies;
binding.optionalDependencies = Object.fromEntries(platforms.map((p) => [`@tessel-duvu/${p}`, version]));
write('tessel-duvu', binding);
// npm installs a Linux package only where the C library is glibc (the
// library is built against it).
const common = (...forPlatforms) => {
  const os = [...new Set(forPlatforms.map((p) => p.split('-')[0]))];
  const cpu = [...new Set(forPlatforms.map((p) => p.split('-')[1]))];
  const libc = os.join() === 'linux' ? { libc: ['glibc'] } : {};
  return { version, license: 'MIT', author: 'tessel-duvu developers', os, cpu, ...libc };
};
for (const platform of platforms) {
  const dir = `platform-${platform}`;
  const files = fs.readdirSync(path.join(stage, dir)).filter((f) => /\.(so|dll)$/.test(f)).sort();
  const library = platform.startsWith('win32-') ? 'tessel-duvu.dll' : 'libtessel-duvu.so';
  write(dir, {
    name: `@tessel-duvu/${platform}`, ...common(platform),
    description: `${library} for ${platform}, the native library of the tessel-duvu package`,
    files,
  });
}
// The stand-ins: a folder per platform (linux-x64/, linux-arm64/,
// win32-x64/, win32-ia32/) with its libraries.
const standinPlatforms = fs.readdirSync(path.join(stage, 'standins'), { withFileTypes: true })
  .filter((entry) => entry.isDirectory()).map((entry) => entry.name).sort();
write('standins', {
  name: 'tessel-duvu-standins', ...common(...standinPlatforms),
  description: 'For tests: the stand-in converter and logging service of tessel-duvu; copies bytes, converts nothing',
  files: standinPlatforms.map((dir) => `${dir}/`),
});
EOF
for dir in tessel-duvu "${npm_platforms[@]%%=*}" standins; do
  case "$dir" in tessel-duvu|standins) ;; *) dir=platform-$dir ;; esac
  (cd "$stage/$dir" && npm pack --silent --pack-destination "$dist/npm" >/dev/null)
done
}

# -- .NET: the binding (netstandard2.0 and net10.0) with the native library.
make_nuget() {
step "NuGet packages"
mkdir -p "$dist/nuget"
# The Windows folders (-p:TesselDuvuWinX64Dir=<native>/win-x64, then
# /library or /standins appended), where they were built; linux-arm64's too.
local nuget_windows=() win_arch
[ -d "$arm64/library" ] && nuget_windows+=("-p:TesselDuvuLinuxArm64Dir=$arm64")
for win_arch in "${windows_built[@]}"; do
  case "$win_arch" in x64) nuget_windows+=("-p:TesselDuvuWinX64Dir=$native/win-x64") ;;
                      x86) nuget_windows+=("-p:TesselDuvuWinX86Dir=$native/win-x86") ;; esac
done
dotnet pack bindings/dotnet/src/TesselDuvu.csproj -c Release --nologo -v quiet \
  --artifacts-path "$work/dotnet" -o "$dist/nuget" \
  -p:TesselDuvuNativeDir="$native/library" "${nuget_windows[@]/%//library}" \
  -p:ContinuousIntegrationBuild=true >/dev/null
dotnet pack bindings/dotnet/packaging/standins/TesselDuvu.Standins.csproj -c Release --nologo -v quiet \
  --artifacts-path "$work/dotnet" -o "$dist/nuget" \
  -p:TesselDuvuNativeDir="$native/standins" "${nuget_windows[@]/%//standins}" \
  -p:Version="$version" >/dev/null
}

# -- The release, or one ecosystem's packages.
leave_out=()
[ "$windows" -eq 1 ] || leave_out+=(--leave-out=--no-windows)
[ "$arm64_wanted" -eq 1 ] || leave_out+=(--leave-out=--no-arm64)
if [ -n "$only" ]; then
  case "$only" in
    deb) make_debs; lint_debs ;;
    tarball) make_local_tree; bundle_node_modules "$work/$tree_name" linux-x64
             pack_linux_tarballs "$work" "$dist" "$tree_name" "$standins_name" ;;
    wheel) make_local_tree; make_python ;;
    npm) make_local_tree; make_npm ;;
    nuget) make_local_tree; make_nuget ;;
  esac
  step "the packages against the release's list"
  python3 scripts/lib/release-artifacts.py check "$dist" "$version" --only "$only"
  find "$dist" -type f | sort
  exit 0
fi
make_debs i386
lint_debs
make_tree
windows_artifacts
make_python
make_arm64
make_npm
make_nuget

step "checksums"
(cd "$dist" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum > SHA256SUMS)
cat "$dist/SHA256SUMS"

step "dist/ against the release's list"
python3 scripts/lib/release-artifacts.py check "$dist" "$version" "${leave_out[@]}"
