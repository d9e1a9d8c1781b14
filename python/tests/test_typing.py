"""The package's annotations under mypy --strict: the package and a typed
caller pass, and a caller that misuses a result is refused."""

import os
import subprocess
import sys
import unittest

from scratch import ScratchTestCase

MYPY = os.environ.get("TESSEL_DUVU_MYPY", "mypy")
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, os.pardir, "tessel_duvu")


def mypy(*paths):
    command = [MYPY, "--strict", "--no-incremental", "--cache-dir", os.devnull, *paths]
    return subprocess.run(command, capture_output=True, text=True, check=False)


class TypingTest(ScratchTestCase):
    def test_package_and_typed_caller_pass_strict_mode(self):
        result = mypy(PACKAGE, os.path.join(HERE, "typed_example.py"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_misuse_is_refused(self):
        cases = [
            ("wait returns nothing", "code: int = tessel_duvu.convert('a', 'b').wait()", "[func-returns-value]"),
            ("members are ints", "tessel_duvu.convert('a', 'b', VideoWidth='1920')", "[arg-type]"),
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
