#!/usr/bin/env bash
# Installs every artifact of dist/ (scripts/release.sh) as its users install
# it, each into a fresh place, and converts a file whose name is outside the
# Basic Multilingual Plane through it, with no LD_LIBRARY_PATH and no
# TESSEL_DUVU_LIBRARY. The stand-ins' packages stand in for the converter.
#
#   bash scripts/test-release-install.sh [deb] [tar] [python] [npm] [nuget]   (default: all)
#
# The Debian packages are installed with apt-get (root) and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
[ -f "$dist/SHA256SUMS" ] || { echo "test-release-install.sh: no dist/: run scripts/release.sh first" >&2; exit 1; }
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
version=$(sed -n 's/^project(tessel-duvu VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)

unset LD_LIBRARY_PATH TESSEL_DUVU_LIBRARY PYTHONPATH NODE_PATH
export PLINTH_LOG_LEVEL=0
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source_file=$scratch/in-😀-𝄞.bin
head -c 300000 /dev/urandom > "$source_file"

passed=0
failed=0
check() {  # check WHAT COMMAND...: runs it, counts the outcome
  local what=$1; shift
  if "$@"; then
    passed=$((passed + 1)); echo "PASS $what"
  else
    failed=$((failed + 1)); echo "FAIL $what"
  fi
}
same() { cmp -s "$source_file" "$1" || { echo "  $1 differs from the input"; return 1; }; }
says() { grep -qE -- "$2" <<<"$1" || { printf '  expected /%s/ in:\n%s\n' "$2" "$1"; return 1; }; }

# -- Debian packages: apt-get install ./*.deb, then removed again.
test_deb() {
  local packages=(libtessel-duvu0 libtessel-duvu-dev tessel-duvu-tools tessel-duvu-standins)
  remove() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 remove -y -qq --purge "${packages[@]}" >/dev/null; }
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$dist"/deb/*.deb >/dev/null
  local dir=$scratch/deb; mkdir -p "$dir"
  deb_checks() {
    local out version_text
    version_text=$(tessel-convert --version)
    says "$version_text" "^converter: /usr/lib/[^ ]*/libtessel.so \(tessel-duvu $version stand-in converter" &&
      tessel-convert convert "$source_file" "$dir/out-😀.bin" -q && same "$dir/out-😀.bin" &&
      cp "$root/tests/install/consumer.c" "$dir/app.c" &&
      cc -std=c11 "$dir/app.c" $(pkg-config --cflags --libs tessel-duvu) -o "$dir/app" &&
      out=$("$dir/app") && says "$out" "consumer: ok" &&
      cmake -S "$root/tests/install/project" -B "$dir/cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
      cmake --build "$dir/cmake" >/dev/null && out=$("$dir/cmake/consumer") && says "$out" "consumer: ok"
  }
  check "deb: apt-get install ./*.deb, tessel-convert, pkg-config and CMake consumers" deb_checks
  remove
  check "deb: removed again" bash -c '! command -v tessel-convert >/dev/null && ! dpkg -s libtessel-duvu0 >/dev/null 2>&1'
}

# -- The .tar.gz unpacked anywhere, used with the README's consumer commands.
test_tar() {
  local dir=$scratch/tar; mkdir -p "$dir/readme"
  tar -xzf "$dist/tessel-duvu-$version-linux-$(uname -m).tar.gz" -C "$dir"
  local prefix=$dir/tessel-duvu-$version-linux-$(uname -m)
  check "tar.gz: a plain install tree holds no stand-in" bash -c "! ls '$prefix'/lib/libtessel.so '$prefix'/lib/libplinth.so 2>/dev/null"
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
        "$venv/bin/pip" install -q --no-index "$dist"/python/tessel_duvu-"$version"-*.whl \
          "$dist"/python/tessel_duvu_standins-"$version"-*.whl &&
        out=$(cd "$scratch" && "$venv/bin/python" -c "$probe" "$source_file" "$scratch/py-$index-😀.bin") &&
        says "$out" "^library: $venv/lib/python3[^ ]*/site-packages/tessel_duvu/libtessel-duvu.so\$" &&
        says "$out" "^converter: $venv/lib/python3[^ ]*/site-packages/tessel_duvu_standins/libtessel.so True\$" &&
        same "$scratch/py-$index-😀.bin"
    }
    check "python: pip install of the wheels into a fresh venv of $python ($("$python" --version))" python_checks
  done
}

# -- The npm tarballs, npm install into a fresh folder; CommonJS and ESM.
test_npm() {
  local app=$scratch/npm-app; mkdir -p "$app"
  echo '{ "name": "app", "private": true }' > "$app/package.json"
  cat > "$app/cjs.js" <<'EOF'
const tessel = require('tessel-duvu');
tessel.convert(process.argv[2], process.argv[3]).then(() => {
  console.log('library:', tessel.load().path);
  console.log('converter:', tessel.converter().tessel.path, tessel.converter().isStandin);
});
EOF
  cat > "$app/esm.mjs" <<'EOF'
import { convert, converter } from 'tessel-duvu';
await convert(process.argv[2], process.argv[3]);
console.log('converter:', converter().tessel.path, converter().isStandin);
EOF
  npm_checks() {
    local out
    (cd "$app" && npm install --no-audit --no-fund --loglevel=error "$dist"/npm/*.tgz >/dev/null) &&
      out=$(cd "$app" && node cjs.js "$source_file" "$scratch/cjs-😀.bin") &&
      says "$out" "^library: $app/node_modules/@tessel-duvu/linux-x64/libtessel-duvu.so\$" &&
      says "$out" "^converter: $app/node_modules/tessel-duvu-standins/libtessel.so true\$" &&
      same "$scratch/cjs-😀.bin" &&
      out=$(cd "$app" && node esm.mjs "$source_file" "$scratch/esm-😀.bin") &&
      says "$out" "^converter: $app/node_modules/tessel-duvu-standins/libtessel.so true\$" &&
      same "$scratch/esm-😀.bin"
  }
  check "npm: npm install of the tarballs, CommonJS and ESM" npm_checks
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
  cat > "$app/App.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net10.0</TargetFramework>
    <Nullable>enable</Nullable>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="tessel-duvu" Version="$version" />
    <PackageReference Include="tessel-duvu-standins" Version="$version" />
  </ItemGroup>
</Project>
EOF
  cat > "$app/Program.cs" <<'EOF'
using System;
using Tessel.Duvu;

await TesselDuvu.ConvertAsync(args[0], args[1], new ConversionArguments());
Console.WriteLine("converter: " + TesselDuvu.Converter.Tessel.Path + " " + TesselDuvu.Converter.IsStandin);
EOF
  nuget_checks() {
    local out
    NUGET_PACKAGES=$scratch/nuget-packages dotnet build "$app/App.csproj" -nologo -v quiet -o "$app/out" >/dev/null &&
      out=$("$app/out/App" "$source_file" "$scratch/nuget-😀.bin") &&
      says "$out" "^converter: $app/out/[^ ]*libtessel.so True\$" &&
      same "$scratch/nuget-😀.bin"
  }
  check "nuget: a console app restored from the local feed, offline" nuget_checks
}

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(deb tar python npm nuget)
for step in "${steps[@]}"; do
  case "$step" in
    deb|tar|python|npm|nuget) "test_$step" ;;
    *) echo "test-release-install.sh: unknown step '$step'" >&2; exit 2 ;;
  esac
done
echo "release install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
