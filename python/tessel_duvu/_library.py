"""One loaded libtessel-duvu.so and what it does, and the module-level
functions that act on the library loaded by default."""

from __future__ import annotations

import ctypes
import inspect
import sys
import threading
from typing import TYPE_CHECKING, Any, Callable, Mapping, Optional, TypeVar

from ._arguments import INT32_RANGE, Arguments, Members, check_integer, document_text, first_missing
from ._async import unite_async as _unite_async
from ._converter import Converter
from ._converter import converter as _loaded_converter
from ._errors import E_INVALID_ARGUMENT, OK, TesselError, start_failed
from ._native import Exports, load_library, utf16_path
from ._output import claim_files, release_output
from ._paths import PathArg, as_text, check_files, file_path
from ._task import Task
from ._unite import unite as _unite

# The members as keywords are typed by Unpack (PEP 692): typing has it from
# Python 3.11 on; before, type checkers take it from typing_extensions, which
# they bring, and nothing needs it at run time (annotations stay unevaluated).
if sys.version_info >= (3, 11):
    from typing import Unpack
elif TYPE_CHECKING:
    from typing_extensions import Unpack


class Library:
    """One loaded libtessel-duvu.so.

    Args:
        path: the shared object to load. When None: the file named by the
            environment variable TESSEL_DUVU_LIBRARY; else a library beside
            this package, or in the library folder of the installation this
            package came with; else libtessel-duvu.so by name from the loader
            path.

    Raises:
        LibraryNotFoundError: no library in any of those places; the message
            lists them.
        OSError: the library was found but could not be loaded (for instance,
            the converter's or the logging service's library is missing).
    """

    def __init__(self, path: Optional[PathArg] = None) -> None:
        self.path, self._dll = load_library(None if path is None else as_text(path))
        self._exports = Exports(self._dll)

    def convert(
        self,
        source: PathArg,
        destination: PathArg,
        arguments: Optional[Arguments] = None,
        *,
        overwrite: bool = False,
        keep_partial: bool = False,
        **members: Unpack[Members],
    ) -> Task:
        """Starts converting `source` into `destination` and returns its :class:`Task`.

        The argument document is the complete default (``DEFAULT_MEMBERS``)
        with each keyword overriding the member of that name. Use the task
        as a context manager, or close it::

            with tessel_duvu.convert("in.bin", "out.bin", VideoWidth=1920) as task:
                task.wait(on_progress=lambda percent: print(f"{percent:.0f}%"))

        Args:
            source: the input file (str, bytes or path-like).
            destination: the output file; if it exists already, it is
                refused unless `overwrite` is True. Without `overwrite` its
                name is claimed here, exclusively, before the library is
                called: of two starts into one new output the second is
                refused, and a symbolic link at its name is never followed.
                The converter writes a hidden file beside it
                (".NAME.XXXXXX.tessel-part"), which is renamed onto the
                destination only once the conversion has succeeded (seen by
                :meth:`Task.wait` or :meth:`Task.close`): the destination
                holds the whole result or what it held before. A relative
                path is made absolute here, once, against the working
                folder of the call.
            arguments: instead of the default document, a mapping of members
                (its sixteen members checked like keywords) or the JSON text
                itself, sent unchanged; keywords may not be combined with it.
            overwrite: True to replace an existing destination (keyword
                only); it stays as it was unless the conversion succeeds. A
                symbolic link there is replaced, not followed; a FIFO or a
                device is given to the converter as it is.
            keep_partial: True to keep the partial data of a conversion that
                failed or was cancelled as DESTINATION.partial (the error
                says where and how many bytes); by default it is removed.
            **members: members of the argument document to override (see
                :class:`Members`), each an int within signed 64 bits; a type
                checker refuses a name that is no member.

        Raises:
            FileNotFoundError, PermissionError, IsADirectoryError, OSError:
                the source is missing, unreadable or not a regular file, or
                the destination's folder is missing or not writable, or the
                destination is a directory (the exception names the path).
            FileExistsError: the destination exists and `overwrite` is False.
            ValueError: the destination is the source; a keyword names no
                member; both `arguments` and keywords were given; a member's
                value is outside signed 64 bits; a path holds a NUL, or is
                not UTF-8 (the library names files only by UTF-8 text).
            TypeError: a member's value is not an int (bool, str and float
                are refused), or `overwrite` is not a bool.
            TesselError: the library refused to start (100001 a member is
                missing or invalid; 100006 not JSON, no converter factory,
                or the task could not be started).
        """
        text = document_text(arguments, members)
        source_text, destination_text = file_path(source, "the source"), file_path(destination, "the destination")
        output = claim_files([(source_text, "the source")], destination_text, overwrite, keep_partial)
        task_id = ctypes.c_uint64(0)
        try:
            result = self._exports.conv_raw(
                utf16_path(source_text),
                utf16_path(output.write_name(destination_text)),
                text.encode("utf-8"),
                ctypes.byref(task_id),
            )
        except BaseException:
            release_output(destination_text, output)
            raise
        if result != OK:
            release_output(destination_text, output)
            detail = ""
            if result == E_INVALID_ARGUMENT and isinstance(arguments, Mapping):
                missing = first_missing(arguments)
                detail = f"{missing} is missing" if missing else ""
            raise start_failed(result, source_text, destination_text, detail)
        return Task(self._exports, task_id.value, source_text, destination_text, output)

    def unite(
        self, first: PathArg, second: PathArg, output: PathArg, *, overwrite: bool = False, keep_partial: bool = False
    ) -> None:
        """Unites `first` and then `second` into `output`; blocks until the
        job is done (it cannot be cancelled). An existing `output` is refused
        unless `overwrite` is True. As for :meth:`convert`, the uniting
        writes a hidden file beside `output`, renamed onto it only when it
        has succeeded; `keep_partial` keeps the partial data of a failed
        uniting as OUTPUT.partial.

        Raises:
            FileNotFoundError, PermissionError, IsADirectoryError, OSError,
            FileExistsError, ValueError, TypeError: as for :meth:`convert`,
                for both inputs and the output.
            TesselError: the library's result was not 0 (-7 no converter
                factory, -8 the converter refused the output, -9 it failed
                while writing); the message says whether an incomplete
                output was left behind.
        """
        _unite(self._exports, first, second, output, overwrite, keep_partial)

    async def unite_async(
        self, first: PathArg, second: PathArg, output: PathArg, *, overwrite: bool = False, keep_partial: bool = False
    ) -> None:
        """:meth:`unite` in a worker thread, for asyncio. Cancelling the
        awaiting task stops the waiting only: the uniting runs on to its end.

        Raises:
            as :meth:`unite`.
        """
        await _unite_async(self, first, second, output, overwrite, keep_partial)

    def save_frame(self, stream_index: int, frame_number: int, time_seconds: float) -> int:
        """Forwards to the converter's saveFrameRaw; returns 0.

        Raises:
            TypeError, ValueError: an index is not an int within 32 bits.
            TesselError: the converter's result was not 0.
        """
        result = self._exports.saveFrameRaw(
            check_integer("stream_index", stream_index, INT32_RANGE),
            check_integer("frame_number", frame_number, INT32_RANGE),
            time_seconds,
        )
        if result != OK:
            raise TesselError(result, "tessel_saveFrameRaw")
        return OK

    def audio_convert(
        self, source: PathArg, destination: PathArg, sample_rate: int, channels: int, *, overwrite: bool = False
    ) -> int:
        """Forwards to the converter's audioConvRaw; returns 0. The files are
        checked as for :meth:`convert`: an existing `destination` is refused
        unless `overwrite` is True.

        Raises:
            FileNotFoundError, PermissionError, IsADirectoryError, OSError,
            FileExistsError, ValueError, TypeError: as for :meth:`convert`;
                also a rate or count that is not an int within 32 bits.
            TesselError: the converter's result was not 0.
        """
        source_text, destination_text = file_path(source, "the source"), file_path(destination, "the destination")
        rate = check_integer("sample_rate", sample_rate, INT32_RANGE)
        count = check_integer("channels", channels, INT32_RANGE)
        check_files([(source_text, "the source")], destination_text, overwrite)
        result = self._exports.audioConvRaw(utf16_path(source_text), utf16_path(destination_text), rate, count)
        if result != OK:
            raise TesselError(result, "tessel_audioConvRaw", source=source_text, destination=destination_text)
        return OK

    @property
    def converter(self) -> Converter:
        """The converter (libtessel.so) and logging service (libplinth.so)
        this library runs with: each one's path, and whether it is our
        stand-in (``converter.is_standin``: copies bytes, converts nothing)."""
        return _loaded_converter()

    def __repr__(self) -> str:
        return f"<tessel_duvu.Library {self.path!r}>"


_default_library: Optional[Library] = None
_default_lock = threading.Lock()


def load(path: Optional[PathArg] = None) -> Library:
    """Loads the library (see :class:`Library` for where it is looked for),
    makes it the one the module-level functions use, and returns it."""
    global _default_library
    library = Library(path)
    with _default_lock:
        _default_library = library
    return library


def default_library() -> Library:
    """The library the module-level functions use, loaded on first use."""
    global _default_library
    with _default_lock:
        if _default_library is None:
            _default_library = Library()
        return _default_library


_Function = TypeVar("_Function", bound=Callable[..., Any])


def _documented_by(method: Callable[..., Any]) -> Callable[[_Function], _Function]:
    """Gives a module-level function the documentation of the Library
    method it calls on the default library."""

    def document(function: _Function) -> _Function:
        function.__doc__ = f"{inspect.getdoc(method)}\n\nActs on the default library (see :func:`load`)."
        return function

    return document


@_documented_by(Library.convert)
def convert(
    source: PathArg,
    destination: PathArg,
    arguments: Optional[Arguments] = None,
    *,
    overwrite: bool = False,
    keep_partial: bool = False,
    **members: Unpack[Members],
) -> Task:
    return default_library().convert(
        source, destination, arguments, overwrite=overwrite, keep_partial=keep_partial, **members
    )


@_documented_by(Library.unite)
def unite(
    first: PathArg, second: PathArg, output: PathArg, *, overwrite: bool = False, keep_partial: bool = False
) -> None:
    default_library().unite(first, second, output, overwrite=overwrite, keep_partial=keep_partial)


@_documented_by(Library.unite_async)
async def unite_async(
    first: PathArg, second: PathArg, output: PathArg, *, overwrite: bool = False, keep_partial: bool = False
) -> None:
    await default_library().unite_async(first, second, output, overwrite=overwrite, keep_partial=keep_partial)


def converter() -> Converter:
    """The converter and logging service the default library runs with
    (see :attr:`Library.converter`); loads the library if need be."""
    return default_library().converter


@_documented_by(Library.save_frame)
def save_frame(stream_index: int, frame_number: int, time_seconds: float) -> int:
    return default_library().save_frame(stream_index, frame_number, time_seconds)


@_documented_by(Library.audio_convert)
def audio_convert(
    source: PathArg, destination: PathArg, sample_rate: int, channels: int, *, overwrite: bool = False
) -> int:
    return default_library().audio_convert(source, destination, sample_rate, channels, overwrite=overwrite)



