"""The package's version, the library's own (the test versions_agree holds
the two together), and the file name its ABI is known by."""

__version__ = "0.1.0"

#: The name of the runtime library of this ABI: libtessel-duvu.so.MAJOR.
LIBRARY_SONAME = "libtessel-duvu.so." + __version__.split(".")[0]
