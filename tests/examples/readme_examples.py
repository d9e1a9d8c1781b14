"""The examples under examples/ are shown, each in the one page that teaches
it, as they are, and they run.

    readme_examples.py check SOURCE_DIR
        Every block of a page marked <!-- example: PATH --> holds PATH's text
        exactly, and every file under examples/ is shown so in exactly one
        page (PAGES: the README, docs/, the package pages).

    readme_examples.py write SOURCE_DIR
        Writes each marked block anew from its file (after changing an
        example), then checks as above.

    readme_examples.py run SOURCE_DIR BUILD_DIR HOST
        Runs examples/HOST/quickstart.sh and examples/HOST/run.sh as the
        pages show them: with sh from a scratch folder that stands for the
        source folder (include/, python/, bindings/, examples/ and README.md
        linked to the sources, build/ to BUILD_DIR), then checks what they
        wrote and said.

    readme_examples.py all SOURCE_DIR BUILD_DIR HOST...
        Runs every quick start and every run.sh of the HOSTs one after the
        other in one scratch folder, in the order the README shows the hosts,
        and checks what each wrote and said: no example depends on another
        having run first, and none trips over another's files.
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
# The pages that may show an example: the front page, docs/, and the guides
# that are the packages' own pages.
PAGES = ["README.md", "docs/*.md", "python/README.md", "bindings/node/packaging/README.md",
         "bindings/dotnet/packaging/README.md"]


def pages(source: pathlib.Path) -> list[pathlib.Path]:
    return sorted({page for pattern in PAGES for page in source.glob(pattern)})


def shown_blocks(page: pathlib.Path, name: str) -> list[tuple[int, int, str, str]]:
    """(first line, end line, path, block text) of each marked block; raises on a malformed one."""
    lines = page.read_text(encoding="utf-8").splitlines()
    blocks = []
    for number, line in enumerate(lines, start=1):
        match = MARKER.match(line)
        if not match:
            continue
        if number >= len(lines) or not FENCE.match(lines[number]):
            raise SystemExit(f"{name}:{number}: a code block must follow the marker of {match[1]}")
        end = number + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        if end == len(lines):
            raise SystemExit(f"{name}:{number}: the block of {match[1]} is never closed")
        blocks.append((number, end, match[1], "".join(text + "\n" for text in lines[number + 1 : end])))
    return blocks


def write(source: pathlib.Path) -> None:
    """Each marked block of each page made its file's text again."""
    for page in pages(source):
        name = page.relative_to(source).as_posix()
        lines = page.read_text(encoding="utf-8").splitlines(True)
        for number, end, path, _ in reversed(shown_blocks(page, name)):
            file = source / path
            if file.is_file():
                lines[number + 1 : end] = file.read_text(encoding="utf-8").splitlines(True)
        text = "".join(lines)
        if text != page.read_text(encoding="utf-8"):
            page.write_text(text, encoding="utf-8")
            print(f"wrote the examples of {name}")


# The front page: at most this many lines, and a hello of each host of at most
# HELLO_LINES lines ending within its first HELLOS_WITHIN lines, each followed
# by a link to the host's guide.
FRONT_PAGE_LINES, HELLO_LINES, HELLOS_WITHIN = 250, 15, 150


def check_front_page(source: pathlib.Path) -> int:
    page = source / "README.md"
    lines = page.read_text(encoding="utf-8").splitlines()
    failures = []
    if len(lines) > FRONT_PAGE_LINES:
        failures.append(f"README.md has {len(lines)} lines, more than {FRONT_PAGE_LINES}")
    hosts = set()
    for number, end, path, text in shown_blocks(page, "README.md"):
        host = path.split("/")[1]
        hosts.add(host)
        if text.count("\n") > HELLO_LINES:
            failures.append(f"README.md:{number}: the hello {path} has {text.count(chr(10))} lines, "
                            f"more than {HELLO_LINES}")
        if end + 1 > HELLOS_WITHIN:
            failures.append(f"README.md:{number}: the hello {path} ends on line {end + 1}, "
                            f"after line {HELLOS_WITHIN}")
        after = "\n".join(lines[end + 1 : end + 5])
        if "Guide:" not in after:
            failures.append(f"README.md:{number}: no link to a guide follows the hello {path}")
    for host in sorted(set(EXPECTED) - hosts):
        failures.append(f"README.md shows no hello of {host}")
    for failure in failures:
        print(failure)
    return len(failures)


def check(source: pathlib.Path) -> int:
    failures = 0
    shown: dict[str, str] = {}
    for page in pages(source):
        name = page.relative_to(source).as_posix()
        for number, _, path, text in shown_blocks(page, name):
            if path in shown:
                print(f"{name}:{number}: {path} is shown in {shown[path]} already (one page teaches each example)")
                failures += 1
            shown.setdefault(path, name)
            file = source / path
            if not file.is_file():
                print(f"{name}:{number}: {path} does not exist")
                failures += 1
                continue
            wanted = file.read_text(encoding="utf-8")
            if text != wanted:
                print(f"{name}:{number}: the block differs from {path} "
                      "(readme_examples.py write SOURCE_DIR writes it from the file):")
                sys.stdout.writelines(difflib.unified_diff(
                    wanted.splitlines(True), text.splitlines(True), path, f"{name}:{number}"))
                failures += 1
    for file in sorted((source / "examples").rglob("*")):
        path = file.relative_to(source).as_posix()
        if file.is_file() and path not in shown:
            print(f"{path} is shown in no page (mark its block with <!-- example: {path} --> "
                  "in the page that teaches it)")
            failures += 1
    failures += check_front_page(source)
    if failures == 0:
        print(f"{len(set(shown.values()))} pages show the {len(shown)} example files as they are")
    return 1 if failures else 0


# By host: files the two scripts leave (name: expected content, None for
# "the README's bytes", "twice" for the README twice over, "partial" for a
# beginning of the README) and texts that their output must contain. Each
# host's files have names of their own, so that every host's examples run
# in one folder.
EXPECTED: dict[str, tuple[dict[str, str | None], list[str]]] = {
    "c": ({"out.bin": "some media", "hello-c": "", "README copy ✓.md": None},
          ["ended with error code 0", "converted README.md into README copy ✓.md",
           "missing.bin into out.bin failed: the converter's own failure code (2)", "exit status 1"]),
    "cpp": ({"out.bin": "some media", "hello-cpp": "", "README.cpp.copy": None, "README.cpp.twice": "twice"},
            ["ended with error code 0", "united README.md and README.cpp.copy into README.cpp.twice",
             "conversion failed (2): the converter's own failure code", "exit status 1"]),
    "cli": ({"out.bin": "some media", "README.cli.copy": None, "README.cli.twice": "twice"},
            ['"outcome":"converted"', "'missing.bin'", "exit status 2"]),
    "python": ({"out.bin": "some media", "README.py.copy": None, "README.py.copy.twice": "twice"},
               ["converted in.bin into out.bin", "united README.md and README.py.copy into README.py.copy.twice",
                "/missing.bin'", "README.py.copy: already exists (--force replaces it)", "exit status 1"]),
    "node": ({"out.bin": "some media", "README.node.copy": None, "README.node.copy.twice": "twice"},
             ["converted in.bin into out.bin", "united README.md and README.node.copy into README.node.copy.twice",
              "refused before the call", "the library reported 5", "exit status 1"]),
    "dotnet": ({"out.bin": "some media", "hello-mono.exe": "", "README.dotnet.copy": None},
               ["converted in.bin into out.bin", "Converted README.md into README.dotnet.copy",
                "already exists (--force replaces it)", "exit status 1"]),
}
# The scripts of a host that run against a build, in the order its guide
# shows them. (examples/dotnet/quickstart-sdk.sh needs the release's NuGet
# packages: scripts/test-release-install.sh runs it.)
SCRIPTS = ["quickstart.sh", "run.sh"]


def environment() -> dict[str, str]:
    values = {name: value for name, value in os.environ.items()
              if name not in ("TESSEL_DUVU_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH", "NODE_PATH", "MONO_PATH")}
    values.update(PLINTH_LOG_LEVEL="0", TESSEL_STANDIN_CHUNK_BYTES="4096", TESSEL_STANDIN_DELAY_MS="1",
                  PYTHONDONTWRITEBYTECODE="1")
    return values


def scratch_folder(root: pathlib.Path, source: pathlib.Path, build: pathlib.Path) -> None:
    """`root` made to stand for the source folder."""
    for name in ("include", "python", "bindings", "README.md"):
        (root / name).symlink_to(source / name)
    # A copy: Node.js looks for the package 'tessel-duvu' from the example's own
    # folder up, and finds it where the quick start installs it, in the scratch folder.
    shutil.copytree(source / "examples", root / "examples")
    (root / "build").symlink_to(build.resolve())


def run_host(root: pathlib.Path, source: pathlib.Path, host: str) -> int:
    """Runs HOST's scripts in `root` and checks what they left and said."""
    files, texts = EXPECTED[host]
    readme = (source / "README.md").read_bytes()
    output = ""
    for script in SCRIPTS:
        path = f"examples/{host}/{script}"
        done = subprocess.run(["sh", "-eu", path], cwd=root, env=environment(), stdout=subprocess.PIPE,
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
        if content == "":  # a program the quick start built: only that it is there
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


def run(source: pathlib.Path, build: pathlib.Path, host: str) -> int:
    with tempfile.TemporaryDirectory(prefix=f"tessel-duvu-example-{host}-") as scratch:
        root = pathlib.Path(scratch)
        scratch_folder(root, source, build)
        return run_host(root, source, host)


def readme_order(source: pathlib.Path) -> list[str]:
    """The hosts in the order the README shows their examples."""
    order: list[str] = []
    for _, _, path, _ in shown_blocks(source / "README.md", "README.md"):
        host = path.split("/")[1]
        if host not in order:
            order.append(host)
    return order


def run_all(source: pathlib.Path, build: pathlib.Path, hosts: list[str]) -> int:
    order = readme_order(source)
    missing = [host for host in EXPECTED if host not in order]
    if missing:
        print(f"README.md shows no example of {', '.join(missing)}")
        return 1
    with tempfile.TemporaryDirectory(prefix="tessel-duvu-examples-") as scratch:
        root = pathlib.Path(scratch)
        scratch_folder(root, source, build)
        failures = 0
        for host in order:
            if host in hosts:
                failures += run_host(root, source, host)
        ran = [host for host in order if host in hosts]
        if failures == 0:
            print(f"the examples of {', '.join(ran)} ran one after the other in one folder")
        return 1 if failures else 0


def main(argv: list[str]) -> int:
    if len(argv) == 2 and argv[0] == "check":
        return check(pathlib.Path(argv[1]))
    if len(argv) == 2 and argv[0] == "write":
        write(pathlib.Path(argv[1]))
        return check(pathlib.Path(argv[1]))
    if len(argv) == 4 and argv[0] == "run" and argv[3] in EXPECTED:
        return run(pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]), argv[3])
    if len(argv) >= 4 and argv[0] == "all" and all(host in EXPECTED for host in argv[3:]):
        return run_all(pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]), argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
