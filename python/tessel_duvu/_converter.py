"""Which converter (libtessel.so) and logging service (libplinth.so) a
loaded libtessel-duvu.so runs with: the files the loader took, found with
dlopen(RTLD_NOLOAD), dlsym and dladdr, and whether each is our stand-in
(it exports the C string tessel_duvu_standin_tessel or _plinth)."""

from __future__ import annotations

import ctypes
import os
from typing import NamedTuple, Optional

_RTLD_LAZY = 0x1
_RTLD_NOLOAD = 0x4


class LoadedLibrary(NamedTuple):
    """One library the loader took for libtessel-duvu.so."""

    #: The file loaded (links resolved), or None when it is not loaded.
    path: Optional[str]
    #: The stand-in's mark (e.g. "tessel-duvu 0.1.0 stand-in converter: ...")
    #: when the file is our stand-in, else None.
    standin: Optional[str]


class Converter(NamedTuple):
    """The converter and logging service in use."""

    tessel: LoadedLibrary
    plinth: LoadedLibrary

    @property
    def is_standin(self) -> bool:
        """True when the converter is the stand-in, which copies bytes and converts nothing."""
        return self.tessel.standin is not None


class _DlInfo(ctypes.Structure):
    _fields_ = [
        ("dli_fname", ctypes.c_char_p),
        ("dli_fbase", ctypes.c_void_p),
        ("dli_sname", ctypes.c_char_p),
        ("dli_saddr", ctypes.c_void_p),
    ]


def _dl() -> ctypes.CDLL:
    """The C library's dynamic-loader functions (libdl before glibc 2.34)."""
    for name in ("libc.so.6", "libdl.so.2"):
        try:
            library = ctypes.CDLL(name)
            if hasattr(library, "dladdr"):
                return library
        except OSError:
            continue
    raise OSError("this process has no dlopen and dladdr")


def _file_of(dl: ctypes.CDLL, address: int) -> Optional[str]:
    info = _DlInfo()
    if not address or dl.dladdr(ctypes.c_void_p(address), ctypes.byref(info)) == 0 or not info.dli_fname:
        return None
    return os.path.realpath(os.fsdecode(info.dli_fname))


def loaded(soname: str, entry_point: str, mark_name: str) -> LoadedLibrary:
    """The already loaded library known to the loader as `soname`, found by
    one of its exported functions."""
    dl = _dl()
    dl.dlopen.restype = ctypes.c_void_p
    dl.dlopen.argtypes = [ctypes.c_char_p, ctypes.c_int]
    dl.dlsym.restype = ctypes.c_void_p
    dl.dlsym.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    dl.dlclose.argtypes = [ctypes.c_void_p]
    dl.dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    handle = dl.dlopen(soname.encode(), _RTLD_LAZY | _RTLD_NOLOAD)
    if not handle:
        return LoadedLibrary(None, None)
    try:
        path = _file_of(dl, dl.dlsym(handle, entry_point.encode()) or 0)
        mark = dl.dlsym(handle, mark_name.encode()) or 0
        standin = None
        if mark and _file_of(dl, mark) == path:
            standin = ctypes.string_at(mark).decode("utf-8", "replace")
        return LoadedLibrary(path, standin)
    finally:
        dl.dlclose(handle)


def converter() -> Converter:
    """The converter and logging service of the loaded libtessel-duvu.so."""
    return Converter(loaded("libtessel.so", "createFactoryConv", "tessel_duvu_standin_tessel"), loaded("libplinth.so", "createLogger", "tessel_duvu_standin_plinth"))
