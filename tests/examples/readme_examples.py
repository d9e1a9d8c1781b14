"""The README's examples are the files under examples/, and they run.

    readme_examples.py check SOURCE_DIR
        Every block of the README marked <!-- example: PATH --> holds PATH's
        text exactly, and every file under examples/ is shown so.

    readme_examples.py run SOURCE_DIR BUILD_DIR HOST
        Runs examples/HOST/quickstart.sh and examples/HOST/run.sh as the
        README shows them: with sh from a scratch folder that stands for the
        source folder (include/, python/, bindings/, examples/ and README.md
        linked to the sources, build/ to BUILD_DIR), then checks what they
        wrote and said.
"""

from __future__ import annotations

import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- example: (\S+) -->$")
FENCE = re.compile(r"^```")


def shown_blocks(readme: pathlib.Path) -> list[tuple[int, str, str]]:
    """(line, path, block text) of each marked block; raises on a malformed one."""
    lines = readme.read_text(encoding="utf-8").splitlines()
    blocks = []
    for number, line in enumerate(lines, start=1):
        match = MARKER.match(line)
        if not match:
            continue
        if number >= len(lines) or not FENCE.match(lines[number]):
            raise SystemExit(f"README.md:{number}: a code block must follow the marker of {match[1]}")
        end = number + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        if end == len(lines):
            raise SystemExit(f"README.md:{number}: the block of {match[1]} is never closed")
        blocks.append((number, match[1], "".join(text + "\n" for text in lines[number + 1 : end])))
    return blocks


def check(source: pathlib.Path) -> int:
    failures = 0
    shown = set()
    for number, path, text in shown_blocks(source / "README.md"):
        shown.add(path)
        file = source / path
        if not file.is_file():
            print(f"README.md:{number}: {path} does not exist")
            failures += 1
            continue
        wanted = file.read_text(encoding="utf-8")
        if text != wanted:
            print(f"README.md:{number}: the block differs from {path}:")
            sys.stdout.writelines(difflib.unified_diff(
                wanted.splitlines(True), text.splitlines(True), path, f"README.md:{number}"))
            failures += 1
    for file in sorted((source / "examples").rglob("*")):
        path = file.relative_to(source).as_posix()
        if file.is_file() and path not in shown:
            print(f"README.md: {path} is not shown (mark its block with <!-- example: {path} -->)")
            failures += 1
    if failures == 0:
        print(f"README.md shows the {len(shown)} example files as they are")
    return 1 if failures else 0


# By host: files the two scripts leave (name: expected content, None for
# "the README's bytes", "twice" for the README twice over) and texts that
# their output must contain.
EXPECTED: dict[str, tuple[dict[str, str | None], list[str]]] = {
    "c": ({"out.bin": "some media", "README copy ✓.md": None},
          ["ended with error code 0", "converted README.md into README copy ✓.md",
           "missing.bin into out.bin failed: the converter's own failure code (2)", "exit status 1"]),
    "cpp": ({"out.bin": "some media", "README.copy": None, "README.twice": "twice"},
            ["ended with error code 0", "united README.md and README.copy into README.twice",
             "conversion failed (2): the converter's own failure code", "exit status 1"]),
    "cli": ({"out.bin": "some media", "README.copy": None, "README.twice": "twice"},
            ['"outcome":"converted"', "'missing.bin'", "exit status 2"]),
    "python": ({"out.bin": "some media", "README.copy": None, "README.copy.twice": "twice"},
               ["converted in.bin into out.bin", "united README.md and README.copy into README.copy.twice",
                "/missing.bin'", "README.copy: already exists (--force replaces it)", "exit status 1"]),
    "node": ({"out.bin": "some media", "README.copy": None, "README.copy.twice": "twice"},
             ["converted in.bin into out.bin", "united README.md and README.copy into README.copy.twice",
              "refused before the call", "the library reported 5", "exit status 1"]),
    "dotnet": ({"out.bin": "some media", "README.copy": None},
               ["converted in.bin into out.bin", "Converted README.md into README.copy",
                "already exists (--force replaces it)", "exit status 1"]),
}


def run(source: pathlib.Path, build: pathlib.Path, host: str) -> int:
    files, texts = EXPECTED[host]
    readme = (source / "README.md").read_bytes()
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("TESSEL_DUVU_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH", "NODE_PATH", "MONO_PATH")}
    environment.update(PLINTH_LOG_LEVEL="0", TESSEL_STANDIN_CHUNK_BYTES="4096", TESSEL_STANDIN_DELAY_MS="1",
                       PYTHONDONTWRITEBYTECODE="1")
    with tempfile.TemporaryDirectory(prefix=f"tessel-duvu-example-{host}-") as scratch:
        root = pathlib.Path(scratch)
        for name in ("include", "python", "bindings", "README.md"):
            (root / name).symlink_to(source / name)
        # A copy: Node.js looks for the package 'tessel-duvu' from the example's own
        # folder up, and finds it where the quick start installs it, in the scratch folder.
        shutil.copytree(source / "examples", root / "examples")
        (root / "build").symlink_to(build.resolve())
        output = ""
        for script in ("quickstart.sh", "run.sh"):
            path = f"examples/{host}/{script}"
            done = subprocess.run(["sh", "-eu", path], cwd=root, env=environment, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, timeout=180)
            print(f"$ sh {path}\n{done.stdout}")
            if done.returncode != 0:
                print(f"{path} ended with status {done.returncode}")
                return 1
            output += done.stdout
        failures = 0
        for name, content in files.items():
            file = root / name
            if not file.is_file():
                print(f"{host}: {name} was not written")
                failures += 1
                continue
            data = file.read_bytes()
            wanted = {None: readme, "twice": readme + readme}.get(content)
            if content == "partial":
                good = data == readme[: len(data)] and len(data) < len(readme)
            else:
                good = data == (wanted if wanted is not None else content.encode())
            if not good:
                print(f"{host}: {name} holds {len(data)} unexpected bytes")
                failures += 1
        for text in texts:
            if text not in output:
                print(f"{host}: the output lacks {text!r}")
                failures += 1
        return 1 if failures else 0


def main(argv: list[str]) -> int:
    if len(argv) == 2 and argv[0] == "check":
        return check(pathlib.Path(argv[1]))
    if len(argv) == 4 and argv[0] == "run" and argv[3] in EXPECTED:
        return run(pathlib.Path(argv[1]), pathlib.Path(argv[2]), argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
