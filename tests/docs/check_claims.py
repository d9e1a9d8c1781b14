#!/usr/bin/env python3
"""Fails when a page names something that does not exist.

    check_claims.py SOURCE_DIR

Reads the pages (PAGES: the front page, docs/, the package pages, the
stand-ins' page) and checks what they name against the tree:

- links: each relative link's file exists, and an anchor in it (#name) is a
  heading of the Markdown file it points into;
- files: a name in backticks that starts with a folder of the tree
  (`scripts/test.sh`, `docs/windows.md`, `cmake/Install.cmake`) exists;
  names with a placeholder (<host>, NAME, *, ...) and the build's and the
  release's outputs (build*/, dist/) are not looked for;
- presets: `--preset NAME` and `preset NAME` name a configure preset of
  CMakePresets.json;
- options: `scripts/NAME.sh --option` names an option that script takes;
- exit statuses: a paragraph on the tool's exit statuses names each status
  of its manual (tools/tessel-convert/Manual.cpp) and no other;
- platforms: each npm platform package, NuGet runtime folder, wheel tag and
  archive platform named is one of the release's (the platforms of
  contract/release-artifacts.json, the release's list of artifacts); and
  that list and what the release scripts and the NuGet project make agree,
  npm platform packages and NuGet runtime folders both ways.

Exit status 1 naming each claim that fails, 0 when none does.
"""

from __future__ import annotations

import json
import pathlib
import re
import sys

PAGES = ["README.md", "docs/*.md", "python/README.md", "bindings/node/packaging/*.md",
         "bindings/dotnet/packaging/README.md", "bindings/dotnet/packaging/standins/README.md",
         "python/packaging/standins/README.md", "standins/README.md"]
# Folders whose files a page may name; outputs of the build and the release are not among them.
TREE_FOLDERS = ("bench/", "bindings/", "cmake/", "contract/", "docs/", "examples/", "fuzz/", "include/",
                "python/", "scripts/", "src/", "standins/", "tests/", "tools/", ".ci/")
PLACEHOLDER = re.compile(r"[<>*{}…]|\.\.\.|\b[A-Z][A-Z0-9_]{2,}\b|\$")
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")
CODE = re.compile(r"`([^`\n]+)`")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def slug(heading: str) -> str:
    """The anchor a Markdown heading gets (GitHub's rule)."""
    text = re.sub(r"`|\*\*|\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page: pathlib.Path) -> set[str]:
    found: set[str] = set()
    text = FENCE.sub("", page.read_text(encoding="utf-8"))
    for line in text.splitlines():
        match = re.match(r"^#{1,6} (.*)$", line)
        if match:
            base = slug(match.group(1))
            name, n = base, 0
            while name in found:
                n += 1
                name = f"{base}-{n}"
            found.add(name)
    return found


def pages(source: pathlib.Path) -> list[pathlib.Path]:
    # (A template the release fills in, such as the npm platform packages' page, is no page yet.)
    return sorted({page for pattern in PAGES for page in source.glob(pattern)
                   if "@PLATFORM@" not in page.read_text(encoding="utf-8")})


def presets(source: pathlib.Path) -> set[str]:
    data = json.loads((source / "CMakePresets.json").read_text(encoding="utf-8"))
    return {preset["name"] for preset in data.get("configurePresets", []) if not preset.get("hidden")}


def tool_statuses(source: pathlib.Path) -> tuple[set[int], set[int]]:
    """(the statuses every platform's tool has, those of some platform only) from its manual."""
    text = (source / "tools/tessel-convert/Manual.cpp").read_text(encoding="utf-8")
    body = text[text.index("Page exitStatus()"):]
    body = body[:body.index("}\n")]
    common: set[int] = set()
    some: set[int] = set()
    branch = None
    for line in body.splitlines():
        stripped = line.strip()
        if stripped.startswith("#if"):
            branch = "first"
        elif stripped.startswith("#else"):
            branch = "second"
        elif stripped.startswith("#endif"):
            branch = None
        for match in re.finditer(r'item\("([\d, ]+)"', line):
            numbers = {int(n) for n in re.findall(r"\d+", match.group(1))}
            (some if branch == "first" else common).update(numbers)
    return common, some


# The release's list of artifacts, whose platforms each ecosystem names.
ARTIFACTS = "contract/release-artifacts.json"


def platforms(source: pathlib.Path) -> dict[str, set[str]]:
    data = json.loads((source / ARTIFACTS).read_text(encoding="utf-8"))["platforms"]
    return {key: {p[key] for p in data if p.get(key)} for key in ("npm", "nuget", "wheel", "archive")}


def check_page(source: pathlib.Path, page: pathlib.Path) -> list[str]:
    name = page.relative_to(source).as_posix()
    text = page.read_text(encoding="utf-8")
    prose = FENCE.sub(lambda m: "\n" * m.group().count("\n"), text)
    faults: list[str] = []

    def line_of(index: int) -> int:
        return text.count("\n", 0, index) + 1

    for match in LINK.finditer(prose):
        target = match.group(1)
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        file = (page.parent / path).resolve() if path else page
        if not file.exists():
            faults.append(f"{name}:{line_of(match.start())}: the link {target} leads to no file")
        elif anchor and file.suffix == ".md" and anchor not in anchors(file):
            faults.append(f"{name}:{line_of(match.start())}: {file.relative_to(source.resolve()).as_posix()} "
                          f"has no heading #{anchor}")

    known_presets = presets(source)
    for match in re.finditer(r"--preset[ =]([a-z0-9-]+)|\bpresets? `([a-z0-9-]+)`", text):
        preset = match.group(1) or match.group(2)
        if preset not in known_presets:
            faults.append(f"{name}:{line_of(match.start())}: no configure preset is called {preset}")

    for match in re.finditer(r"scripts/([\w-]+\.sh)((?: +--[a-z][\w-]*(?:=\S+)?)+)", text):
        script = source / "scripts" / match.group(1)
        if not script.is_file():
            continue
        body = script.read_text(encoding="utf-8")
        for option in re.findall(r"--[a-z][\w-]*", match.group(2)):
            if not re.search(re.escape(option) + r"(?![\w-])", body):
                faults.append(f"{name}:{line_of(match.start())}: scripts/{match.group(1)} takes no option {option}")

    for match in CODE.finditer(prose):
        token = match.group(1).strip()
        for word in token.split():
            word = word.rstrip(".,;:)")
            if not word.startswith(TREE_FOLDERS) or PLACEHOLDER.search(word):
                continue
            file = source / word
            # (`tests/fakes/FakeConverter` names the .h and .cpp of one stem.)
            if not file.exists() and not any(file.parent.glob(file.name + ".*")):
                faults.append(f"{name}:{line_of(match.start())}: {word} does not exist")

    common, some = tool_statuses(source)
    for paragraph in re.finditer(r"(?:^|\n\n)(Exit status(?:es)?:.*?)(?=\n\n|\Z)", prose, re.S):
        named = {int(n) for n in re.findall(r"(?<![\w-])(\d{1,3})(?![\w.%-])", paragraph.group(1))}
        for status in sorted(named - common - some):
            faults.append(f"{name}:{line_of(paragraph.start(1))}: the tool has no exit status {status}")
        for status in sorted(common - named):
            faults.append(f"{name}:{line_of(paragraph.start(1))}: the exit statuses leave out {status}")

    known = platforms(source)
    claims = [(r"@tessel-duvu/([a-z0-9-]+)", "npm", {"standins"}),
              (r"runtimes/([a-z0-9-]+)(?:/native)?", "nuget", set()),
              (r"manylinux_2_31_([a-z0-9_]+)", "wheel", set()),
              (r"tessel-duvu(?:-standins)?-(?:\d+\.\d+\.\d+|VERSION)-((?:linux|windows)-[a-z0-9_]+)\.(?:tar\.gz|zip)",
               "archive", set())]
    for pattern, kind, allowed in claims:
        for match in re.finditer(pattern, text):
            value = match.group(1)
            if kind == "wheel":
                ok = f"manylinux_2_31_{value}" in known["wheel"]
            elif kind == "archive":
                ok = value in known["archive"]
            else:
                ok = value in known[kind] | allowed
            if not ok:
                faults.append(f"{name}:{line_of(match.start())}: {match.group()} is no platform of the release "
                              f"({ARTIFACTS})")
    return faults


def check_release(source: pathlib.Path) -> list[str]:
    """The release's list of platforms and what its scripts and package files make agree both ways."""
    files = sorted(source.glob("scripts/**/*.sh")) + sorted(source.glob("bindings/dotnet/src/*.csproj"))
    text = "\n".join(file.read_text(encoding="utf-8") for file in files)
    known = platforms(source)
    faults = []
    for npm in sorted(known["npm"]):
        if not re.search(r"(?<![\w-])" + re.escape(npm) + r"(?![\w-])", text):
            faults.append(f"{ARTIFACTS}: no release script makes the npm package @tessel-duvu/{npm}")
    for rid in sorted(known["nuget"]):
        if f"runtimes/{rid}/native" not in text:
            faults.append(f"{ARTIFACTS}: no NuGet package carries runtimes/{rid}/native")
    for match in sorted(set(re.findall(r"@tessel-duvu/([a-z0-9]+-[a-z0-9]+)\b", text))):
        if match not in known["npm"] and match != "standins":
            faults.append(f"the release makes @tessel-duvu/{match}, which {ARTIFACTS} does not list")
    for match in sorted(set(re.findall(r"runtimes/([a-z0-9]+-[a-z0-9]+)/native", text))):
        if match not in known["nuget"]:
            faults.append(f"the release makes runtimes/{match}/native, which {ARTIFACTS} does not list")
    return faults


def main(argv: list[str]) -> int:
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    source = pathlib.Path(argv[0]).resolve()
    faults: list[str] = []
    checked = pages(source)
    for page in checked:
        faults += check_page(source, page)
    if (source / "scripts/release.sh").is_file():
        faults += check_release(source)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"the {len(checked)} pages name only what exists")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
