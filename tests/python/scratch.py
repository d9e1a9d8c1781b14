"""What the Python test suites share: a scratch folder per test and
patterned file contents."""

import os
import tempfile
import unittest


def patterned(size, seed):
    """`size` bytes of a pattern that differs with `seed`."""
    return bytes((i * 31 + seed) & 0xFF for i in range(size))


class ScratchTestCase(unittest.TestCase):
    """A test case with a fresh folder, removed after each test."""

    prefix = "tessel-duvu-test-"

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix=self.prefix)
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return self.path(name)

    def read(self, name):
        """The bytes of a file, by its name in the folder or by its full path."""
        with open(self.path(name), "rb") as source:
            return source.read()
