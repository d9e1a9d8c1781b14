#!/usr/bin/env bash
# Builds every release artifact from the sources into dist/, with SHA256SUMS:
#
#   dist/deb/        libtessel-duvu0, libtessel-duvu-dev, tessel-duvu-tools,
#                    tessel-duvu-standins (.deb, CPack; checked by lintian)
#   dist/            tessel-duvu-VERSION-linux-ARCH.tar.gz (the install tree) and
#                    tessel-duvu-standins-VERSION-linux-ARCH.tar.gz (the stand-ins)
#   dist/python/     the platform wheel with libtessel-duvu.so, the sdist, and the
#                    tessel-duvu-standins wheel
#   dist/npm/        tessel-duvu, @tessel-duvu/linux-x64 (the native library),
#                    tessel-duvu-standins
#   dist/nuget/      tessel-duvu (managed assembly + runtimes/linux-x64/native),
#                    tessel-duvu-standins
#
# The stand-ins are for tests: they copy bytes and convert nothing.
#
#   bash scripts/release.sh            everything (needs scripts/setup.sh --release)
#   bash scripts/release.sh --no-lint  without lintian
#
# Work happens in build-release/ (made anew); nothing else of the tree is written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

lint=1
for arg in "$@"; do
  case "$arg" in
    --no-lint) lint=0 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "release.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

version=$(sed -n 's/^project(tessel-duvu VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
arch=$(uname -m)
case "$arch" in
  x86_64) npm_platform=linux-x64; dotnet_rid=linux-x64 ;;
  *) echo "release.sh: packages are made for x86_64 only (this machine is $arch)" >&2; exit 1 ;;
esac
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
work=$root/build-release
dist=$root/dist
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"/{deb,python,npm,nuget}
step() { printf '\n== release %s: %s\n' "$version" "$*"; }
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1

common_cmake=(-DCMAKE_BUILD_TYPE=Release -DTESSEL_DUVU_BUILD_TESTS=OFF -DTESSEL_DUVU_BUILD_BENCHMARKS=OFF)

# -- Debian packages: prefix /usr, the system's library folder, no run paths.
step "Debian packages"
cmake -S . -B "$work/deb" "${common_cmake[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
  -DTESSEL_DUVU_BINDING_DOTNET=OFF -DTESSEL_DUVU_DEBIAN_PACKAGES=ON -DTESSEL_DUVU_INSTALL_RUN_PATHS=OFF >/dev/null
cmake --build "$work/deb" -j"$jobs" >/dev/null
(cd "$work/deb" && cpack -G DEB >/dev/null)
mv "$work"/deb/*.deb "$dist/deb/"
if [ "$lint" -eq 1 ]; then
  # Errors fail the release; warnings are shown.
  lintian --tag-display-limit 0 --fail-on error "$dist"/deb/*.deb
fi

# -- The relocatable install tree: lib/, run paths from $ORIGIN. Its library
# is the one the Python, Node.js and .NET packages carry.
step "install tree"
cmake -S . -B "$work/tree" "${common_cmake[@]}" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
cmake --build "$work/tree" -j"$jobs" >/dev/null
tree_name=tessel-duvu-$version-linux-$arch
standins_name=tessel-duvu-standins-$version-linux-$arch
cmake --install "$work/tree" --prefix "$work/$tree_name" --strip >/dev/null
cmake --install "$work/tree" --prefix "$work/$standins_name" --component standins --strip >/dev/null
cp LICENSE README.md CHANGELOG.md "$work/$tree_name/"
cp LICENSE standins/README.md "$work/$standins_name/"
for name in "$tree_name" "$standins_name"; do
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
    -C "$work" -czf "$dist/$name.tar.gz" "$name"
done
native=$work/native
mkdir -p "$native/library" "$native/standins"
cp "$work/$tree_name/lib/libtessel-duvu.so.$version" "$native/library/libtessel-duvu.so"
cp "$work/$standins_name/lib/libtessel.so" "$work/$standins_name/lib/libplinth.so" "$native/standins/"

# -- Python: offline, from Debian's python3 with its setuptools and wheel.
step "Python wheels and sdist"
debian_python=/usr/bin/python3
pip_wheel=$(ls /usr/share/python-wheels/pip-*.whl | sort | tail -n 1)
pip() { "$debian_python" "$pip_wheel/pip" "$@"; }
stage=$work/python/tessel-duvu
mkdir -p "$stage"
cp python/pyproject.toml python/README.md LICENSE "$stage/"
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
cp LICENSE "$stage/"
sed -i "s/@VERSION@/$version/" "$stage/pyproject.toml"
cp "$native"/standins/*.so "$stage/tessel_duvu_standins/"
pip wheel --no-build-isolation --no-deps --no-index -q -w "$dist/python" "$stage"

# -- Node.js: the binding, its platform package, the stand-ins.
step "npm packages"
stage=$work/npm
mkdir -p "$stage/tessel-duvu" "$stage/platform" "$stage/standins"
cp -r bindings/node/lib bindings/node/index.d.ts bindings/node/package.json LICENSE "$stage/tessel-duvu/"
cp bindings/node/packaging/README.md "$stage/tessel-duvu/"
cp "$native/library/libtessel-duvu.so" LICENSE "$stage/platform/"
sed "s/@PLATFORM@/$npm_platform/g" bindings/node/packaging/platform-README.md > "$stage/platform/README.md"
cp "$native"/standins/*.so LICENSE "$stage/standins/"
cp bindings/node/packaging/standins-README.md "$stage/standins/README.md"
node - "$stage" "$version" "$npm_platform" <<'EOF'
const fs = require('node:fs');
const path = require('node:path');
const [stage, version, platform] = process.argv.slice(2);
const [os, cpu] = platform.split('-');
const write = (dir, json) => fs.writeFileSync(path.join(stage, dir, 'package.json'), JSON.stringify(json, null, 2) + '\n');
const binding = JSON.parse(fs.readFileSync(path.join(stage, 'tessel-duvu', 'package.json'), 'utf8'));
if (binding.version !== version) throw new Error(`package.json is ${binding.version}, the project ${version}`);
delete binding.scripts;
delete binding.devDependencies;
binding.optionalDependencies = { [`@tessel-duvu/${platform}`]: version };
write('tessel-duvu', binding);
const common = { version, license: 'MIT', author: 'tessel-duvu developers', os: [os], cpu: [cpu] };
write('platform', {
  name: `@tessel-duvu/${platform}`, ...common,
  description: `libtessel-duvu.so for ${platform}, the native library of the tessel-duvu package`,
  files: ['libtessel-duvu.so'],
});
write('standins', {
  name: 'tessel-duvu-standins', ...common,
  description: 'For tests: the stand-in converter and logging service of tessel-duvu; copies bytes, converts nothing',
  files: ['libtessel.so', 'libplinth.so'],
});
EOF
for dir in tessel-duvu platform standins; do
  (cd "$stage/$dir" && npm pack --silent --pack-destination "$dist/npm" >/dev/null)
done

# -- .NET: the binding (netstandard2.0 and net10.0) with the native library.
step "NuGet packages"
dotnet pack bindings/dotnet/src/TesselDuvu.csproj -c Release --nologo -v quiet \
  --artifacts-path "$work/dotnet" -o "$dist/nuget" \
  -p:TesselDuvuNativeDir="$native/library" -p:ContinuousIntegrationBuild=true >/dev/null
dotnet pack bindings/dotnet/packaging/standins/TesselDuvu.Standins.csproj -c Release --nologo -v quiet \
  --artifacts-path "$work/dotnet" -o "$dist/nuget" \
  -p:TesselDuvuNativeDir="$native/standins" -p:Version="$version" >/dev/null

# -- Windows (hook): once the Windows build exists, its artifacts join here:
#   NuGet runtimes/win-x64/native and runtimes/win-x86/native (tessel-duvu.dll),
#   npm @tessel-duvu/win32-x64 and @tessel-duvu/win32-ia32, and a zip of the
#   DLLs, the import libraries and the header. Not built yet.
windows_artifacts() {
  echo "Windows artifacts: not built (no Windows build yet)"
}
windows_artifacts

step "checksums"
(cd "$dist" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum > SHA256SUMS)
cat "$dist/SHA256SUMS"
