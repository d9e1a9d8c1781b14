"""check_claims.py against a small tree: each kind of claim, true and false."""

from __future__ import annotations

import contextlib
import io
import json
import os
import pathlib
import shutil
import tempfile
import unittest

import check_claims

SOURCE = pathlib.Path(__file__).resolve().parents[2]

# The page's one line (below a heading "Usage"), and what the check says of it
# (None: nothing).
CASES = [
    ("[guide](other.md)", None),
    ("[guide](missing.md)", "the link missing.md leads to no file"),
    ("[usage](other.md#usage)", None),
    ("[usage](other.md#use)", "docs/other.md has no heading #use"),
    ("[here](#usage)", None),
    ("[here](#nowhere)", "has no heading #nowhere"),
    ("See `scripts/setup.sh` and `docs/other.md`.", None),
    ("See `scripts/release-all.sh`.", "scripts/release-all.sh does not exist"),
    ("Each host's `examples/<host>/run.sh`; the build's `build/tools/tessel-convert`.", None),
    ("`cmake --preset default`", None),
    ("`cmake --preset arm64`", "no configure preset is called arm64"),
    ("the preset `asan`", "no configure preset is called asan"),
    ("`bash scripts/setup.sh --platforms --checkers`", None),
    ("`bash scripts/setup.sh --windows`", "scripts/setup.sh takes no option --windows"),
    ("Exit status: 0 success; 1 failure; 2 refused; 129/130/143 stopped by SIGHUP/SIGINT/SIGTERM; 141 the "
     "reader went away.", None),
    ("Exit status: 0 success; 1 failure; 2 refused; 130/143 stopped by SIGINT/SIGTERM; 141 the reader went away.",
     "the exit statuses leave out 129"),
    ("Exit status: 0 success; 1 failure; 2 refused; 3 skipped; 129/130/143 stopped; 141 gone.",
     "the tool has no exit status 3"),
    ("`@tessel-duvu/linux-arm64`, `runtimes/win-x86/native`, `manylinux_2_31_aarch64`", None),
    ("`@tessel-duvu/darwin-arm64`", "@tessel-duvu/darwin-arm64 is no platform of the release"),
    ("`runtimes/osx-x64/native`", "runtimes/osx-x64/native is no platform of the release"),
    ("`manylinux_2_17_x86_64`, `manylinux_2_31_ppc64le`", "manylinux_2_31_ppc64le is no platform of the release"),
    ("`tessel-duvu-0.1.0-linux-riscv64.tar.gz`", "is no platform of the release"),
]


class CheckClaimsTest(unittest.TestCase):
    def setUp(self) -> None:
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="tessel-duvu-claims-"))
        self.addCleanup(shutil.rmtree, self.root)
        for relative in ("contract/release-artifacts.json", "scripts/setup.sh", "tools/tessel-convert/Manual.cpp"):
            (self.root / relative).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(SOURCE / relative, self.root / relative)
        (self.root / "CMakePresets.json").write_text(
            '{"version": 6, "configurePresets": [{"name": "ci", "hidden": true}, {"name": "default"}]}')
        (self.root / "docs").mkdir()
        (self.root / "docs/other.md").write_text("# Other\n\n## Usage\n\nText.\n")

    def check(self, line: str) -> tuple[int, str]:
        (self.root / "docs/page.md").write_text(f"# Page\n\n## Usage\n\n{line}\n")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_claims.main([str(self.root)])
        return code, out.getvalue()

    def test_each_claim(self) -> None:
        for line, fault in CASES:
            with self.subTest(line=line):
                code, output = self.check(line)
                if fault is None:
                    self.assertEqual(code, 0, output)
                else:
                    self.assertEqual(code, 1, output)
                    self.assertIn(fault, output)
                    self.assertIn("docs/page.md:5", output)

    def test_code_blocks_name_no_files_but_their_commands_count(self) -> None:
        code, output = self.check("```sh\ncat scripts/not-here.sh\nbash scripts/setup.sh --nothing\n```")
        self.assertEqual(code, 1, output)
        self.assertNotIn("not-here", output)
        self.assertIn("takes no option --nothing", output)

    def test_a_platform_the_release_drops_makes_its_pages_fail(self) -> None:
        code, output = self.check("`@tessel-duvu/win32-ia32`")
        self.assertEqual(code, 0, output)
        platforms = self.root / "contract/release-artifacts.json"
        platforms.write_text(platforms.read_text().replace('"win32-ia32"', '"win32-x86"'))
        code, output = self.check("`@tessel-duvu/win32-ia32`")
        self.assertEqual(code, 1, output)

    def test_the_list_and_the_release_scripts_agree(self) -> None:
        (self.root / "scripts/release.sh").write_text(
            "\n".join(f"pack @tessel-duvu/{npm}" for npm in ("linux-x64", "linux-arm64", "win32-x64", "win32-ia32")) +
            "\n" + "\n".join(f"runtimes/{rid}/native" for rid in ("linux-x64", "linux-arm64", "win-x64", "win-x86")))
        self.assertEqual(self.check("Text.")[0], 0)
        release = self.root / "scripts/release.sh"
        release.write_text(release.read_text() + "\npack @tessel-duvu/darwin-arm64\n")
        code, output = self.check("Text.")
        self.assertEqual(code, 1, output)
        self.assertIn("the release makes @tessel-duvu/darwin-arm64, which contract/release-artifacts.json does not list", output)
        release.write_text(release.read_text().replace("runtimes/win-x86/native", "").replace("darwin-arm64", "linux-x64"))
        code, output = self.check("Text.")
        self.assertEqual(code, 1, output)
        self.assertIn("no NuGet package carries runtimes/win-x86/native", output)


    def test_a_platform_added_to_the_list_alone_fails(self) -> None:
        """A platform in the release's list that no release script makes, in each ecosystem it names."""
        (self.root / "scripts/release.sh").write_text(
            "\n".join(f"pack @tessel-duvu/{npm}" for npm in ("linux-x64", "linux-arm64", "win32-x64", "win32-ia32")) +
            "\n" + "\n".join(f"runtimes/{rid}/native" for rid in ("linux-x64", "linux-arm64", "win-x64", "win-x86")))
        self.assertEqual(self.check("Text.")[0], 0)
        artifacts = self.root / "contract/release-artifacts.json"
        data = json.loads(artifacts.read_text())
        data["platforms"].append({"name": "linux-riscv64", "title": "Linux riscv64",
                                  "npm": "linux-riscv64", "nuget": "linux-riscv64"})
        artifacts.write_text(json.dumps(data))
        code, output = self.check("Text.")
        self.assertEqual(code, 1, output)
        self.assertIn("contract/release-artifacts.json: no release script makes the npm package "
                      "@tessel-duvu/linux-riscv64", output)
        self.assertIn("contract/release-artifacts.json: no NuGet package carries runtimes/linux-riscv64/native",
                      output)

if __name__ == "__main__":
    os.chdir(SOURCE)
    unittest.main()
