#!/usr/bin/env bash
# Checks the NuGet packages of dist/nuget (scripts/release.sh) as .NET users
# get them:
#   - tessel-duvu's symbols package (.snupkg) holds a portable PDB for each
#     target framework of its assembly;
#   - a .NET Framework application (net48; AnyCPU, x86, x64) that references
#     tessel-duvu and tessel-duvu-standins gets tessel-duvu.dll, on x86 with
#     the GCC runtime DLLs, and the stand-in DLLs beside it, each for its
#     processor. (Restored from the release's folder and the machine's own
#     NuGet sources, which give the .NET Framework reference assemblies.)
#   bash scripts/release-checks/nuget.sh DIST_NUGET_DIR VERSION
# Prints one line per fault; exit status 1 when there is any.
set -euo pipefail
nuget=$(cd "$1" && pwd) version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-duvu-nuget.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
fault() { echo "  $*"; status=1; }

python3 - "$nuget/tessel-duvu.$version.nupkg" "$nuget/tessel-duvu.$version.snupkg" <<'PY' 2>&1 || status=1
import sys, zipfile
nupkg, snupkg = sys.argv[1:]
try:
    symbols = zipfile.ZipFile(snupkg)
except FileNotFoundError:
    sys.exit(f'  no {snupkg.rsplit("/", 1)[-1]}')
assemblies = [n for n in zipfile.ZipFile(nupkg).namelist() if n.startswith('lib/') and n.endswith('/TesselDuvu.dll')]
ok = bool(assemblies)
for assembly in assemblies:
    pdb = assembly[:-len('.dll')] + '.pdb'
    if pdb not in symbols.namelist() or symbols.read(pdb)[:4] != b'BSJB':  # a portable PDB's metadata
        print(f'  the .snupkg has no portable {pdb}'); ok = False
sys.exit(0 if ok else 1)
PY

# The machine's NuGet sources (its own settings) and the release's folder;
# packages go into a folder of this check's own, so that no copy of this
# version stays behind in the user's.
cat > "$scratch/NuGet.config" <<XML
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <add key="release" value="$nuget" />
  </packageSources>
</configuration>
XML
export NUGET_PACKAGES=$scratch/packages
for platform in AnyCPU x86 x64; do
  app=$scratch/$platform; mkdir -p "$app"
  cat > "$app/App.csproj" <<XML
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net48</TargetFramework>
    <PlatformTarget>$platform</PlatformTarget>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="tessel-duvu" Version="$version" />
    <PackageReference Include="tessel-duvu-standins" Version="$version" />
  </ItemGroup>
</Project>
XML
  echo 'static class Program { static void Main() { System.Console.WriteLine(Tessel.Duvu.TesselDuvu.Converter.IsStandin); } }' \
    > "$app/Program.cs"
  if ! out=$(cd "$scratch" && dotnet build "$app/App.csproj" -nologo -v quiet -o "$app/out" 2>&1); then
    fault "net48 $platform: the build failed: $(grep -o 'error [^[]*' <<<"$out" | sort -u | head -n 3)"; continue
  fi
  case "$platform" in
    x86) machine=14c; expected=(tessel-duvu.dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll tessel.dll plinth.dll) ;;
    *) machine=8664; expected=(tessel-duvu.dll tessel.dll plinth.dll) ;;
  esac
  python3 - "$app/out" "$machine" "${expected[@]}" <<'PY' 2>&1 || { echo "  (net48 $platform)"; status=1; }
import os, struct, sys
folder, machine, *expected = sys.argv[1:]
found = sorted(n for n in os.listdir(folder) if n.endswith('.dll') and n != 'TesselDuvu.dll')
if found != sorted(expected):
    sys.exit(f'  beside App.exe: {" ".join(found)}; expected {" ".join(sorted(expected))}')
for name in found:
    data = open(os.path.join(folder, name), 'rb').read(4096)
    offset = struct.unpack_from('<I', data, 0x3c)[0]
    if struct.unpack_from('<H', data, offset + 4)[0] != int(machine, 16):
        sys.exit(f'  {name} is not for machine 0x{machine}')
PY
done
exit $status
