"""The package's annotations under mypy --strict: the package and a typed
caller pass, and a caller that misuses a result or misspells a member is refused."""

import functools
import os
import re
import subprocess
import sys
import unittest

from scratch import ScratchTestCase

MYPY = os.environ.get("TESSEL_DUVU_MYPY", "mypy")
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, os.pardir, "tessel_duvu")


@functools.lru_cache(maxsize=None)
def unpack_flag():
    """mypy before 1.7 checks keywords typed by Unpack only when asked to."""
    version = subprocess.run([MYPY, "--version"], capture_output=True, text=True, check=True).stdout
    major, minor = (int(part) for part in re.search(r"(\d+)\.(\d+)", version).groups())
    return ("--enable-incomplete-feature=Unpack",) if (major, minor) < (1, 7) else ()


def mypy(*paths):
    command = [MYPY, "--strict", "--no-incremental", "--cache-dir", os.devnull, *unpack_flag(), *paths]
    return subprocess.run(command, capture_output=True, text=True, check=False)


class TypingTest(ScratchTestCase):
    def test_package_and_typed_caller_pass_strict_mode(self):
        result = mypy(PACKAGE, os.path.join(HERE, "typed_example.py"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_misuse_is_refused(self):
        cases = [
            ("wait returns nothing", "code: int = tessel_duvu.convert('a', 'b').wait()", "[func-returns-value]"),
            ("members are ints", "tessel_duvu.convert('a', 'b', VideoWidth='1920')", "[arg-type]"),
            ("a misspelt member", "tessel_duvu.convert('a', 'b', VideoWidht=1920)",
             'Unexpected keyword argument "VideoWidht"'),
            ("a member's name is exact", "tessel_duvu.load().convert('a', 'b', videowidth=1920)",
             'Unexpected keyword argument "videowidth"'),
            ("a member as a keyword of unite", "tessel_duvu.unite('a', 'b', 'c', VideoWidth=1)",
             'Unexpected keyword argument "VideoWidth"'),
            ("a typed dict of members", "m: tessel_duvu.Members = {'VideoWidht': 1}", 'Extra key "VideoWidht"'),
            ("progress is a pair", "percent: str = tessel_duvu.convert('a', 'b').progress()[0]", "[assignment]"),
            ("overwrite is keyword-only", "tessel_duvu.unite('a', 'b', 'c', True)", "Too many positional arguments"),
        ]
        for name, line, message in cases:
            with self.subTest(name):
                path = self.write("misuse.py", f"import tessel_duvu\n{line}\n".encode())
                result = mypy(path)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(message, result.stdout)


if __name__ == "__main__":
    sys.exit(unittest.main())
