#!/usr/bin/env python3
"""Checks, as auditwheel's policy check does, that ELF files (given one by
one, or every ELF file inside a wheel) need only what the manylinux_2_31
policy allows: the libraries of its list, and symbol versions of glibc, the
GCC runtime and libstdc++ no newer than Debian 11's (glibc 2.31, GCC 10).
A wheel's own libraries, and the ones named with --allow (the converter and
logging service, installed on their own), may be needed too. A wheel's
platform tag must be that policy's, for the processor its ELF files are
built for.

    check_manylinux.py [--allow NAME]... FILE_OR_WHEEL...

Needs readelf (binutils). Prints one line per fault and exits 1 on any.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from typing import Optional

POLICY = "manylinux_2_31"

# The policy's libraries (PEP 600's manylinux_2_31 as auditwheel states it).
LIBRARIES = {
    "libatomic.so.1", "libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libmvec.so.1",
    "libanl.so.1", "libdl.so.2", "librt.so.1", "libc.so.6", "libnsl.so.1", "libutil.so.1",
    "libpthread.so.0", "libX11.so.6", "libXext.so.6", "libXrender.so.1", "libICE.so.6",
    "libSM.so.6", "libGL.so.1", "libgobject-2.0.so.0", "libgthread-2.0.so.0",
    "libglib-2.0.so.0", "libresolv.so.2", "libexpat.so.1", "libz.so.1",
}
# The newest symbol version of each versioned library family, by processor,
# and the non-numeric versions the policy lists too.
NEWEST = {
    "x86_64": {"GLIBC": "2.31", "GLIBCXX": "3.4.28", "CXXABI": "1.3.12", "GCC": "7.0.0",
               "LIBATOMIC": "1.2", "ZLIB": "1.2.9"},
    "aarch64": {"GLIBC": "2.31", "GLIBCXX": "3.4.28", "CXXABI": "1.3.12", "GCC": "7.0.0",
                "LIBATOMIC": "1.2", "ZLIB": "1.2.9"},
}
NAMED = {"x86_64": {"CXXABI_FLOAT128", "CXXABI_TM_1"}, "aarch64": {"CXXABI_TM_1"}}
# The dynamic loader (ld-linux-x86-64.so.2, ...) is always there, whatever
# the policy lists.
LOADER = re.compile(r"ld-linux[^/]*|ld64\.so\.[12]")
MACHINES = {"Advanced Micro Devices X86-64": "x86_64", "AArch64": "aarch64"}


def readelf(*args: str) -> str:
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True, text=True).stdout


def is_elf(path: str) -> bool:
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def version_key(text: str) -> tuple[int, ...]:
    return tuple(int(part) for part in text.split("."))


def is_system(library: str) -> bool:
    return library in LIBRARIES or LOADER.fullmatch(library) is not None


def machine_of(path: str) -> tuple[Optional[str], str]:
    """The processor of an ELF file as a wheel tag names it (None: one the
    policy has no table for), and readelf's name for it."""
    machine = re.search(r"Machine:\s+(.*)", readelf("-h", path))
    text = machine.group(1).strip() if machine else ""
    return MACHINES.get(text), text


def faults_of(path: str, name: str, allowed: set[str]) -> list[str]:
    arch, machine = machine_of(path)
    faults = []
    for needed in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d", path)):
        if not is_system(needed) and needed not in allowed:
            faults.append(f"{name}: needs {needed}, which {POLICY} does not allow")
    if arch is None:
        return faults + [f"{name}: a processor the policy has no table for ({machine})"]
    # The version needs: 'File: libc.so.6' lines, each followed by its 'Name: GLIBC_2.x' lines.
    library = None
    for line in readelf("-V", path).splitlines():
        file_match = re.search(r"File: (\S+)", line)
        if file_match:
            library = file_match.group(1)
            continue
        name_match = re.search(r"Name: (\S+)", line)
        if not name_match or library is None or not is_system(library):
            continue
        version = name_match.group(1)
        family, _, number = version.partition("_")
        newest = NEWEST[arch].get(family)
        if newest is None or version in NAMED[arch]:
            continue
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)*", number) or version_key(number) > version_key(newest):
            faults.append(f"{name}: needs {version} of {library}, newer than {POLICY} allows ({family}_{newest})")
    return faults


def check_wheel(wheel: str, allowed: set[str]) -> list[str]:
    faults = []
    base = os.path.basename(wheel)
    tags = base[:-len(".whl")].split("-")[-1].split(".")
    if not all(tag.startswith(POLICY + "_") for tag in tags):
        faults.append(f"{base}: platform tag {'.'.join(tags)}, expected {POLICY}_<processor>")
    with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(wheel) as archive:
        archive.extractall(scratch)
        files = [os.path.join(folder, f) for folder, _, names in os.walk(scratch) for f in names]
        elves = [f for f in files if is_elf(f)]
        own = allowed | {os.path.basename(f) for f in elves}
        processors = {tag[len(POLICY) + 1:] for tag in tags}
        for path in sorted(elves):
            name = f"{base}:{os.path.relpath(path, scratch)}"
            faults += faults_of(path, name, own)
            arch, machine = machine_of(path)
            if arch not in processors:
                faults.append(f"{name}: built for {arch or 'unknown'} ({machine}), "
                              f"the platform tag says {'.'.join(tags)}")
        if not elves:
            faults.append(f"{base}: holds no ELF file (a platform tag for nothing native)")
    return faults


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--allow", action="append", default=[], help="a library that may be needed too")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    allowed = set(args.allow)
    faults = []
    for path in args.paths:
        if path.endswith(".whl"):
            faults += check_wheel(path, allowed)
        elif is_elf(path):
            faults += faults_of(path, path, allowed)
        else:
            faults.append(f"{path}: neither a wheel nor an ELF file")
    for fault in faults:
        print(f"check_manylinux.py: {fault}")
    if not faults:
        print(f"{POLICY}: {len(args.paths)} checked, each within the policy")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
