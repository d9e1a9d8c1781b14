"""Prints the test classes of a unittest module, one a line, in the order
the loader finds them: those that hold at least one test."""

import importlib
import sys
import unittest


def classes(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from classes(item)
        else:
            yield type(item).__name__


def main(module):
    found = []
    # Imported here, so that a module that cannot be imported fails the
    # listing (the loader would make it one failing test instead).
    loaded = importlib.import_module(module)
    for name in classes(unittest.defaultTestLoader.loadTestsFromModule(loaded)):
        if name not in found:
            found.append(name)
    if not found:
        sys.exit(f"{module}: no tests")
    print("\n".join(found))


if __name__ == "__main__":
    main(sys.argv[1])
