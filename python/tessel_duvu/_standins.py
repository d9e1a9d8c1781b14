"""The stand-in converter and logging service, when the separate
distribution tessel-duvu-standins is installed (for tests: it copies bytes
and converts nothing).

Installing it is the choice: its libtessel.so and libplinth.so are then
loaded before libtessel-duvu.so, which takes them in place of any other
copy on the loader path. Without it, nothing happens here.
"""

from __future__ import annotations

import ctypes
import importlib
import os
import threading
from typing import List, Optional

_MODULE = "tessel_duvu_standins"
_FILES = ("libtessel.so", "libplinth.so")

_lock = threading.Lock()
_loaded: Optional[List[ctypes.CDLL]] = None


def folder() -> Optional[str]:
    """The folder of the installed stand-ins, or None when they are not installed."""
    try:
        module = importlib.import_module(_MODULE)
    except ImportError:
        return None
    return str(module.LIBRARY_DIR)


def preload() -> None:
    """Loads the installed stand-ins once, so that libtessel-duvu.so uses
    them; does nothing when they are not installed."""
    global _loaded
    with _lock:
        if _loaded is not None:
            return
        where = folder()
        libraries = []
        if where is not None:
            for name in _FILES:
                path = os.path.join(where, name)
                try:
                    libraries.append(ctypes.CDLL(path))
                except OSError as error:
                    raise OSError(f"the installed {_MODULE} has no loadable {path!r}: {error}") from None
        _loaded = libraries
