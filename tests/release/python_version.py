"""Prints the version and runtime library name of the Python package in argv[1]."""
import sys

sys.path.insert(0, sys.argv[1])
import tessel_duvu  # noqa: E402

print(tessel_duvu.__version__, tessel_duvu.LIBRARY_SONAME)
