"""Finding and loading libtessel-duvu.so, and the six C functions it exports
as ctypes declares them."""

from __future__ import annotations

import ctypes
import os
from typing import Any, Callable, List, Optional, Tuple

from . import _location, _standins
from ._errors import LibraryNotFoundError
from ._version import LIBRARY_SONAME

#: The development name of the library; the runtime name is LIBRARY_SONAME.
LIBRARY_NAME = "libtessel-duvu.so"
LIBRARY_ENV = "TESSEL_DUVU_LIBRARY"

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def _names() -> List[str]:
    """The library's file names, the runtime name (what a runtime-only
    installation has) first."""
    return [LIBRARY_SONAME, LIBRARY_NAME]


def candidate_paths() -> List[str]:
    """The files looked at when no path and no TESSEL_DUVU_LIBRARY is given:
    beside this package (where a wheel puts it), then the library folder of
    an installed copy; in each, the runtime name before the development one."""
    folders = [_PACKAGE_DIR]
    if _location.INSTALLED_LIBRARY_DIR is not None:
        folders.append(os.path.normpath(os.path.join(_PACKAGE_DIR, _location.INSTALLED_LIBRARY_DIR)))
    return [os.path.join(folder, name) for folder in folders for name in _names()]


def _open(path: str, how_found: str) -> ctypes.CDLL:
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise OSError(f"{LIBRARY_NAME} could not be loaded from {path!r} ({how_found}): {error}") from None


def load_library(path: Optional[str] = None) -> Tuple[str, ctypes.CDLL]:
    """Loads the library from `path`, else from TESSEL_DUVU_LIBRARY, else
    from the first of candidate_paths() that exists, else by its plain name
    from the loader path; returns the path used and the loaded library."""
    _standins.preload()
    if path is not None:
        return path, _open(path, "the path given")
    from_environment = os.environ.get(LIBRARY_ENV)
    if from_environment:
        return from_environment, _open(from_environment, f"named by {LIBRARY_ENV}")
    places = candidate_paths()
    for place in places:
        if os.path.exists(place):
            return place, _open(place, "found beside the package")
    errors = []
    for name in _names():
        try:
            return name, ctypes.CDLL(name)
        except OSError as error:
            errors.append(str(error))
    searched = ", ".join(repr(place) for place in places)
    raise LibraryNotFoundError(
        f"{LIBRARY_NAME} not found: {LIBRARY_ENV} is not set, no library at {searched}, "
        f"and the loader path (LD_LIBRARY_PATH, the system's library folders) has none "
        f"that loads ({'; '.join(errors)}); set {LIBRARY_ENV} to the library's path"
    ) from None


_c_int, _c_void_p, _c_uint64 = ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64
_c_int32, _c_double = ctypes.c_int32, ctypes.c_double

#: Result type and argument types of each exported function.
_SIGNATURES = {
    "tessel_conv_raw": (_c_int, [_c_void_p, _c_void_p, ctypes.c_char_p, ctypes.POINTER(_c_uint64)]),
    "tessel_conv_getProgress_raw": (_c_int, [_c_uint64, ctypes.POINTER(_c_double), ctypes.POINTER(_c_int)]),
    "tessel_conv_close_raw": (_c_int, [_c_uint64]),
    "tessel_uniteStreams": (_c_int, [_c_void_p, _c_void_p, _c_void_p]),
    "tessel_saveFrameRaw": (_c_int, [_c_int32, _c_int32, _c_double]),
    "tessel_audioConvRaw": (_c_int, [_c_void_p, _c_void_p, _c_int32, _c_int32]),
}


class QueryFailed(Exception):
    """Raised by Exports.conv_progress with the query's result code."""

    def __init__(self, result: int) -> None:
        super().__init__(result)
        self.result = result


def _raise_unless_ok(result: int, function: Any, arguments: Tuple[Any, ...]) -> Tuple[Any, ...]:
    if result:  # not 0 (OK)
        raise QueryFailed(result)
    return arguments


class Exports:
    """The six functions of one loaded library, declared for ctypes."""

    def __init__(self, library: ctypes.CDLL) -> None:
        self._library = library
        self.conv_raw = self._declare("tessel_conv_raw")
        self.conv_getProgress_raw = self._declare("tessel_conv_getProgress_raw")
        self.conv_progress = self._progress_query()
        self.conv_getProgress_unchecked = self._unchecked("tessel_conv_getProgress_raw")
        self.conv_close_raw = self._declare("tessel_conv_close_raw")
        self.uniteStreams = self._declare("tessel_uniteStreams")
        self.saveFrameRaw = self._declare("tessel_saveFrameRaw")
        self.audioConvRaw = self._declare("tessel_audioConvRaw")

    def _progress_query(self) -> Callable[[int], Tuple[float, int]]:
        """tessel_conv_getProgress_raw as (task id) -> (percent, error code),
        raising QueryFailed unless the result is 0. ctypes makes the two
        out-values of each call itself and reads them, so that two calls
        at once (on two threads, or one in a signal handler) never share
        them, and no Python code runs between the call and the reads."""
        prototype = ctypes.CFUNCTYPE(_c_int, _c_uint64, ctypes.POINTER(_c_double), ctypes.POINTER(_c_int))
        query = prototype(
            ("tessel_conv_getProgress_raw", self._library), ((1, "taskID"), (2, "progress"), (2, "errorCode"))
        )
        query.errcheck = _raise_unless_ok  # type: ignore[assignment]
        return query

    def _unchecked(self, name: str) -> Callable[..., int]:
        """Function `name` declared with its result type only: its callers
        pass ctypes objects of the argument types, which ctypes then hands
        over unconverted, at half the cost of a declared call (the poller
        queries every waiting task once a tick)."""
        restype, _ = _SIGNATURES[name]
        function = self._library[name]  # a function object of its own, not the declared one
        function.restype = restype
        return function

    def _declare(self, name: str) -> Callable[..., int]:
        restype, argtypes = _SIGNATURES[name]
        function = getattr(self._library, name)
        function.restype = restype
        function.argtypes = argtypes
        return function  # type: ignore[no-any-return]


def utf16_path(text: str) -> bytes:
    """A path as the library takes it: NUL-terminated UTF-16-LE, characters
    outside the Basic Multilingual Plane as surrogate pairs. `text` is what
    file_path returned (no NUL, no unpaired surrogate). ctypes passes the
    bytes object's own memory, which lives as long as the call: no function
    of the library keeps a path beyond its call."""
    return (text + "\0").encode("utf-16-le")
