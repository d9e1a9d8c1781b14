"""The contract check catches a table changed by hand, in every host, and
--write puts it back; text outside the tables is the file's own."""

import contextlib
import io
import json
import os
import re
import shutil
import tempfile
import unittest

import generate

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def edited(text, begin, change):
    """`text` with `change` applied to the first line after the line holding
    `begin` that it alters."""
    lines = text.split("\n")
    start = next(i for i, line in enumerate(lines) if begin in line)
    for i in range(start + 1, len(lines)):
        changed = change(lines[i])
        if changed != lines[i]:
            lines[i] = changed
            return "\n".join(lines)
    raise AssertionError(f"nothing to change after {begin!r}")


def bump_a_number(line):
    """A value changed by hand: the last digit of the line, plus one."""
    match = re.search(r"\d(?=\D*$)", line)
    if not match:
        return line
    digit = str((int(match.group()) + 1) % 10)
    return line[:match.start()] + digit + line[match.end():]


class ContractCheckTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tessel-duvu-contract-")
        self.addCleanup(shutil.rmtree, self.root)
        paths = [generate.CONTRACT, generate.FILE_POLICY, generate.PLATFORMS, generate.CATALOGUE, "README.md", "python/README.md",
                 "bindings/node/packaging/README.md", "bindings/dotnet/packaging/README.md"]
        paths += [path for path, _, _ in generate.FILES]
        for relative in paths:
            os.makedirs(os.path.dirname(os.path.join(self.root, relative)), exist_ok=True)
            shutil.copyfile(os.path.join(SOURCE, relative), os.path.join(self.root, relative))
        shutil.copytree(os.path.join(SOURCE, "docs"), os.path.join(self.root, "docs"))

    def path(self, relative):
        return os.path.join(self.root, relative)

    def read(self, relative):
        with open(self.path(relative), encoding="utf-8") as file:
            return file.read()

    def write(self, relative, text):
        with open(self.path(relative), "w", encoding="utf-8") as file:
            file.write(text)

    def run_generate(self, *args):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = generate.main(["--root", self.root, *args])
        return code, out.getvalue() + err.getvalue()

    def test_the_tree_agrees(self):
        code, output = self.run_generate()
        self.assertEqual(code, 0, output)

    def test_a_table_changed_by_hand_fails_and_write_puts_it_back(self):
        cases = [(path, style.begin(name).split(" (")[0]) for path, style, blocks in generate.FILES
                 for name, _ in blocks]
        cases += [("docs/reference.md", "<!-- contract:codes"), ("docs/reference.md", "<!-- contract:members"),
                  ("docs/reference.md", "<!-- contract:log-sites"),
                  ("docs/reference.md", "<!-- contract:entry-points"), ("README.md", "<!-- contract:platforms"),
                  ("python/README.md", "<!-- contract:platforms-python"),
                  ("bindings/node/packaging/README.md", "<!-- contract:platforms-npm"),
                  ("bindings/dotnet/packaging/README.md", "<!-- contract:platforms-nuget"),
                  ("include/tessel-duvu/tessel-duvu.h", "@return")]
        for path, begin in cases:
            with self.subTest(path=path, table=begin):
                original = self.read(path)
                self.write(path, edited(original, begin, bump_a_number))
                code, output = self.run_generate()
                self.assertEqual(code, 1, output)
                self.assertIn(f"{path} differs from {generate.CONTRACT}", output)
                self.assertEqual(self.run_generate("--write")[0], 0)
                self.assertEqual(self.read(path), original)

    def test_a_line_added_to_a_table_fails(self):
        path = "bindings/node/lib/arguments.js"
        self.write(path, self.read(path).replace("  AudioBitrate: 128000,\n", "  AudioBitrate: 128000,\n  Extra: 1,\n"))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("-  Extra: 1,", output)  # the diff shows what the contract would take away

    def test_text_outside_the_tables_is_left_to_the_file(self):
        path = "python/tessel_duvu/_errors.py"
        self.write(path, self.read(path) + "\n# a note of the file's own\n")
        self.assertEqual(self.run_generate()[0], 0)

    def test_markers_that_cannot_be_followed_are_refused_by_file_and_name(self):
        cases = [
            ("the end marker gone", "bindings/dotnet/src/ResultCodes.cs",
             lambda text: text.replace("// /contract:codes", "// end"), "is not closed by /contract:codes"),
            ("the whole table gone", "tools/tessel-convert/ArgumentDocument.cpp",
             lambda text: re.sub(r"// contract:members.*// /contract:members\n", "", text, flags=re.S),
             "the table contract:members is missing"),
            ("a table of another name", "python/tessel_duvu/_arguments.py",
             lambda text: text.replace("contract:members", "contract:defaults"), "no table is called contract:defaults"),
        ]
        for name, path, change, message in cases:
            with self.subTest(name):
                original = self.read(path)
                self.write(path, change(original))
                code, output = self.run_generate()
                self.assertEqual(code, 1, output)
                self.assertIn(path, output)
                self.assertIn(message, output)
                self.write(path, original)

    def test_markdown_tables_may_move_to_docs_but_not_vanish(self):
        reference = self.read("docs/reference.md")
        table = re.search(r"<!-- contract:members.*?<!-- /contract:members -->\n", reference, re.S).group()
        self.write("docs/reference.md", reference.replace(table, ""))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("no Markdown file", output)
        self.assertIn("contract:members", output)
        os.makedirs(self.path("docs/reference"), exist_ok=True)
        self.write("docs/reference/arguments.md", "# The argument document\n\n" + table)
        code, output = self.run_generate()
        self.assertEqual(code, 0, output)
        self.write("docs/reference/arguments.md",
                   edited(self.read("docs/reference/arguments.md"), "contract:members", bump_a_number))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("docs/reference/arguments.md differs", output)

    def test_a_changed_contract_changes_every_host(self):
        contract = self.read(generate.CONTRACT)
        self.write(generate.CONTRACT, contract.replace('"default": 1280', '"default": 1920'))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        for path in ["docs/reference.md", "python/tessel_duvu/_arguments.py", "bindings/node/lib/arguments.js",
                     "bindings/dotnet/src/ConversionArguments.cs", "tools/tessel-convert/ArgumentDocument.cpp",
                     "include/tessel-duvu/tessel-duvu.h", "tests/unit/ContractTest.cpp"]:
            self.assertIn(f"{path} differs", output)
        self.run_generate("--write")
        self.assertIn('"VideoWidth\\":1920', self.read("include/tessel-duvu/tessel-duvu.h"))

    def test_a_platform_added_to_the_release_changes_every_package_page(self):
        artifacts = json.loads(self.read(generate.PLATFORMS))
        artifacts["platforms"].append({"name": "linux-riscv64", "title": "Linux riscv64 (glibc 2.31 or later)",
                                       "archive": "linux-riscv64", "wheel": "manylinux_2_31_riscv64",
                                       "npm": "linux-riscv64", "nuget": "linux-riscv64"})
        artifacts["ecosystems"]["tarball"]["files"][0]["platforms"].append("linux-riscv64")
        self.write(generate.PLATFORMS, json.dumps(artifacts))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        for path in ["README.md", "python/README.md", "bindings/node/packaging/README.md",
                     "bindings/dotnet/packaging/README.md"]:
            self.assertIn(f"{path} differs", output)
        self.run_generate("--write")
        self.assertIn("`@tessel-duvu/linux-riscv64`", self.read("bindings/node/packaging/README.md"))
        self.assertIn("- Linux riscv64: `tessel_duvu-VERSION-py3-none-manylinux_2_31_riscv64.whl`",
                      self.read("python/README.md"))
        self.assertIn("| Linux riscv64 | `@tessel-duvu/linux-riscv64` | `linux` | `riscv64` |",
                      self.read("bindings/node/packaging/README.md"))
        self.assertIn("| Linux riscv64 | `tessel-duvu-VERSION-linux-riscv64.tar.gz` |", self.read("README.md"))
        self.assertIn("- Linux riscv64: `runtimes/linux-riscv64/native/`",
                      self.read("bindings/dotnet/packaging/README.md"))

    def test_the_reference_follows_the_log_catalogue(self):
        catalogue = "src/support/LogCatalogue.h"
        os.makedirs(os.path.dirname(self.path(catalogue)), exist_ok=True)
        original = self.read(catalogue)
        self.write(catalogue, original.replace("{kError, 394,", "{kError, 395,"))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("docs/reference.md differs", output)
        self.run_generate("--write")
        self.assertIn('| 3 | 395 | "tessel_conv_getProgress_raw \\| taskID=" |', self.read("docs/reference.md"))
        # A site written in another form is refused, not silently left out.
        self.write(catalogue, original.replace("Site kCloseNotFound{kError, 407,", "Site kCloseNotFound{kError,407,"))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("a site is not of the form", output)

    def test_the_reference_follows_the_header(self):
        header = "include/tessel-duvu/tessel-duvu.h"
        original = self.read(header)
        self.write(header, original.replace(" * Reports a task's progress and error code.",
                                            " * Tells how far a task is."))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("docs/reference.md differs", output)
        self.run_generate("--write")
        self.assertIn("| Tells how far a task is. |", self.read("docs/reference.md"))
        # A declaration lost from the header is refused, not silently left out.
        self.write(header, original.replace("TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_conv_close_raw",
                                            "int tessel_conv_close_raw"))
        code, output = self.run_generate()
        self.assertEqual(code, 1, output)
        self.assertIn("declares 5 entry points, six expected", output)


if __name__ == "__main__":
    unittest.main()
