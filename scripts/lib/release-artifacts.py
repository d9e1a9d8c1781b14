#!/usr/bin/env python3
"""The release's artifacts, from contract/release-artifacts.json.

  release-artifacts.py list VERSION [--leave-out OPTION]... [--only ECOSYSTEM]
      the files a release carries, by path below dist/
  release-artifacts.py check DIST VERSION [--leave-out OPTION]... [--only ECOSYSTEM]
      fails naming each file of the list that DIST lacks, each file DIST holds
      that the list does not name, and each package that lacks the native
      files of a platform it carries
  release-artifacts.py platform NAME KEY
      the platform NAME's value of KEY (its npm package, NuGet runtime,
      archive name, ...), as the release scripts name its files

--leave-out takes release.sh's options that leave platforms out
(--no-windows, --no-arm64); --only ECOSYSTEM is the linux-x64 package of one
ecosystem (release.sh --only).
"""
import argparse
import json
import os
import sys
import tarfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIST = os.path.join(ROOT, "contract", "release-artifacts.json")
ONLY_PLATFORM = "linux-x64"


def load():
    with open(LIST, encoding="utf-8") as f:
        return json.load(f)


def selection(data, leave_out, only):
    """The platforms built and the ecosystems made."""
    platforms = {p["name"]: p for p in data["platforms"] if p.get("leave_out") not in leave_out}
    if only:
        if only not in data["ecosystems"]:
            raise SystemExit(f"release-artifacts.py: no ecosystem '{only}' (one of {', '.join(data['ecosystems'])})")
        platforms = {ONLY_PLATFORM: platforms[ONLY_PLATFORM]}
        return platforms, {only: data["ecosystems"][only]}
    return platforms, data["ecosystems"]


def expected(data, version, leave_out, only):
    """{path: (ecosystem, entry, platforms carried)} for the selection."""
    platforms, ecosystems = selection(data, leave_out, only)
    files = {}
    for name, ecosystem in ecosystems.items():
        for entry in ecosystem["files"]:
            carried = [platforms[p] for p in entry.get("carries", []) if p in platforms]
            if "platforms" not in entry:
                files[entry["file"].format(version=version)] = (name, entry, carried)
                continue
            for platform in entry["platforms"]:
                if platform in platforms:
                    values = {k: v for k, v in platforms[platform].items() if isinstance(v, str)}
                    if only and "wheel_local" in values:
                        values["wheel"] = values["wheel_local"]
                    files[entry["file"].format(version=version, **values)] = (name, entry, carried)
    return files


def carried_members(path, ecosystem, carried):
    """What `path` lacks of the platforms it carries, as messages."""
    problems = []
    if ecosystem == "nuget" and path.endswith(".nupkg"):
        with zipfile.ZipFile(path) as archive:
            names = archive.namelist()
        for platform in carried:
            folder = f"runtimes/{platform['nuget']}/native/"
            if not any(n.startswith(folder) and len(n) > len(folder) for n in names):
                problems.append(f"{os.path.basename(path)} has no {folder} ({platform['name']})")
        extra = sorted({n.split("/")[1] for n in names if n.startswith("runtimes/")} -
                       {p["nuget"] for p in carried})
        problems += [f"{os.path.basename(path)} carries runtimes/{rid}/, which this release has not built" for rid in extra]
    elif ecosystem == "npm":
        with tarfile.open(path) as archive:
            names = archive.getnames()
            manifest = json.load(archive.extractfile("package/package.json"))
        if manifest["name"] == "tessel-duvu":
            want = {f"@tessel-duvu/{p['npm']}" for p in carried}
            have = set(manifest.get("optionalDependencies", {}))
            problems += [f"{os.path.basename(path)} does not depend on {d}" for d in sorted(want - have)]
            problems += [f"{os.path.basename(path)} depends on {d}, which this release does not carry" for d in sorted(have - want)]
        else:
            for platform in carried:
                library = "tessel.dll" if platform["npm"].startswith("win32-") else "libtessel.so"
                member = f"package/{platform['npm']}/{library}"
                if member not in names:
                    problems.append(f"{os.path.basename(path)} has no {member[len('package/'):]} ({platform['name']})")
            cpus = {p["npm"].split("-")[1] for p in carried}
            if set(manifest.get("cpu", [])) != cpus:
                problems.append(f"{os.path.basename(path)} lists cpu {manifest.get('cpu')}, its files are for {sorted(cpus)}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["list", "check", "platform"])
    parser.add_argument("args", nargs="+", help="[DIST] VERSION, or NAME KEY")
    parser.add_argument("--leave-out", action="append", default=[], choices=["--no-windows", "--no-arm64"])
    parser.add_argument("--only")
    options = parser.parse_args()
    data = load()
    if options.command == "platform":
        if len(options.args) != 2:
            parser.error("platform takes NAME KEY")
        name, key = options.args
        platform = next((p for p in data["platforms"] if p["name"] == name), None)
        if platform is None or not isinstance(platform.get(key), str):
            print(f"release-artifacts.py: the release's list has no platform {name} with {key}", file=sys.stderr)
            return 1
        print(platform[key])
        return 0
    if options.command == "list":
        if len(options.args) != 1:
            parser.error("list takes VERSION")
        for path in sorted(expected(data, options.args[0], options.leave_out, options.only)):
            print(path)
        return 0
    if len(options.args) != 2:
        parser.error("check takes DIST VERSION")
    dist, version = options.args
    files = expected(data, version, options.leave_out, options.only)
    present = set()
    for folder, _, names in os.walk(dist):
        for name in names:
            present.add(os.path.relpath(os.path.join(folder, name), dist).replace(os.sep, "/"))
    present.discard("SHA256SUMS")
    problems = [f"missing: {path}" for path in sorted(set(files) - present)]
    problems += [f"not in the release's list (contract/release-artifacts.json): {path}"
                 for path in sorted(present - set(files))]
    for path, (ecosystem, _, carried) in sorted(files.items()):
        if path in present and carried:
            problems += carried_members(os.path.join(dist, path), ecosystem, carried)
    left = f" (left out: {' '.join(options.leave_out)})" if options.leave_out else ""
    if problems:
        for problem in problems:
            print(f"release-artifacts.py: {problem}", file=sys.stderr)
        print(f"release-artifacts.py: {dist} is not the release{left}: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"release-artifacts.py: {dist} holds the {len(files)} files of the release{left}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
