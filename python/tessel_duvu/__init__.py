"""Python binding of libtessel-duvu.so, the flat C interface to the tessel
media converter, through ctypes.

Converting a file with progress::

    import tessel_duvu

    with tessel_duvu.convert("in.bin", "out.bin", VideoWidth=1920) as task:
        task.wait(on_progress=lambda percent: print(f"{percent:.0f}%"))

Leaving the ``with`` block waits for the conversion and closes the task; an
exception leaving it cancels the conversion. In asyncio code, ``await task``
or ``async with``.

An output that exists already is refused with ``FileExistsError`` unless
``overwrite=True`` is given (to :func:`convert`, :func:`unite`,
:func:`unite_async`, :func:`audio_convert`).

The library is found, in this order: the path given to :func:`load` (or to
:class:`Library`), the environment variable ``TESSEL_DUVU_LIBRARY``, a
``libtessel-duvu.so`` beside this package, the library folder of the
installation this package came with, and finally the name
``libtessel-duvu.so`` on the loader path.

Every failure the library reports raises :class:`TesselError`, which carries
the numeric ``code``, the ``entry_point`` that reported it and the files.
Mistakes in paths and members are found before the library is called and
raise the usual ``FileNotFoundError``, ``PermissionError``, ``TypeError`` or
``ValueError``, naming the file or the member.
"""

from ._arguments import DEFAULT_MEMBERS, Arguments, Members
from ._errors import (
    E_FAILED,
    E_INVALID_ARGUMENT,
    E_TASK_FAILED,
    E_TASK_NO_TRANSCODER,
    E_UNITE_FAILED,
    E_UNITE_NO_FACTORY,
    E_UNITE_SAVE_REFUSED,
    OK,
    LibraryNotFoundError,
    TesselError,
)
from ._converter import Converter, LoadedLibrary
from ._library import Library, audio_convert, convert, converter, load, save_frame, unite, unite_async
from ._native import LIBRARY_ENV, LIBRARY_NAME
from ._paths import PathArg
from ._task import ProgressCallback, Task

from ._version import LIBRARY_SONAME, __version__

__all__ = [
    "__version__",
    "TesselError",
    "LibraryNotFoundError",
    "Library",
    "Task",
    "load",
    "convert",
    "unite",
    "unite_async",
    "save_frame",
    "audio_convert",
    "converter",
    "Converter",
    "LoadedLibrary",
    "LIBRARY_SONAME",
    "Arguments",
    "Members",
    "PathArg",
    "ProgressCallback",
    "DEFAULT_MEMBERS",
    "LIBRARY_ENV",
    "LIBRARY_NAME",
    "OK",
    "E_INVALID_ARGUMENT",
    "E_FAILED",
    "E_UNITE_NO_FACTORY",
    "E_UNITE_SAVE_REFUSED",
    "E_UNITE_FAILED",
    "E_TASK_NO_TRANSCODER",
    "E_TASK_FAILED",
]
