"""Python binding of libtessel-duvu.so, the flat C interface to the tessel
media converter, through ctypes.

Converting a file with progress::

    import tessel_duvu

    with tessel_duvu.convert("in.bin", "out.bin", VideoWidth=1920) as task:
        task.wait(on_progress=lambda percent: print(f"{percent:.0f}%"))

The library is found, in this order: the path given to :func:`load` (or to
:class:`Library`), the environment variable ``TESSEL_DUVU_LIBRARY``, a
``libtessel-duvu.so`` beside this module, and finally the name
``libtessel-duvu.so`` on the library path.

Every failure the library reports raises :class:`TesselError`, which carries
the numeric ``code`` and the ``entry_point`` that reported it.
"""

import ctypes
import json
import os
import threading
import time

__all__ = [
    "TesselError",
    "Library",
    "Task",
    "load",
    "convert",
    "unite",
    "save_frame",
    "audio_convert",
    "DEFAULT_MEMBERS",
    "OK",
    "E_INVALID_ARGUMENT",
    "E_FAILED",
    "E_UNITE_NO_FACTORY",
    "E_UNITE_SAVE_REFUSED",
    "E_UNITE_FAILED",
]

LIBRARY_NAME = "libtessel-duvu.so"
LIBRARY_ENV = "TESSEL_DUVU_LIBRARY"

#: Result codes of the entry points.
OK = 0
E_INVALID_ARGUMENT = 100001
E_FAILED = 100006
E_UNITE_NO_FACTORY = -7
E_UNITE_SAVE_REFUSED = -8
E_UNITE_FAILED = -9

#: The complete default argument document: all sixteen members, in the order
#: the library checks them.
DEFAULT_MEMBERS = {
    "AudioBitrate": 128000,
    "AudioChannels": 2,
    "AudioFormat": 1,
    "AudioSampleRate": 48000,
    "AudioIndex": 0,
    "AudioId": 0,
    "Container": 1,
    "VideoCodec": 1,
    "VideoBitrate": 2000000,
    "VideoFrameRate": 25,
    "VideoHeight": 720,
    "VideoWidth": 1280,
    "VideoIndex": 0,
    "VideoId": 0,
    "ConvPriority": 1,
    "AcceleratorActivated": 0,
}

_RESULT_TEXT = {
    E_INVALID_ARGUMENT: "invalid argument",
    E_FAILED: "failed (not JSON, no converter factory, unknown task, or no task started)",
}

_UNITE_TEXT = {
    E_INVALID_ARGUMENT: "a null path",
    E_UNITE_NO_FACTORY: "no converter factory or transcoder",
    E_UNITE_SAVE_REFUSED: "the converter refused to write the output",
    E_UNITE_FAILED: "the converter failed while writing",
}

_TASK_TEXT = {
    E_UNITE_NO_FACTORY: "the converter delivered no transcoder",
    E_UNITE_FAILED: "the converter failed without giving a code",
}


class TesselError(Exception):
    """A failure reported by the library.

    Attributes:
        code: the numeric result or error code.
        entry_point: the name of the C function that reported it.
    """

    def __init__(self, code, entry_point, message=None):
        self.code = code
        self.entry_point = entry_point
        if message is None:
            message = f"{entry_point} failed with code {code}"
        super().__init__(message)


def _path_buffer(path):
    """Returns a buffer holding `path` as NUL-terminated UTF-16-LE.

    Characters outside the Basic Multilingual Plane become surrogate pairs.
    """
    text = os.fsdecode(os.fspath(path))
    return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")


def _address(buffer):
    return ctypes.cast(buffer, ctypes.c_void_p)


def _default_library_path():
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)
    if os.path.exists(beside):
        return beside
    return LIBRARY_NAME


class Library:
    """One loaded libtessel-duvu.so with its six functions declared.

    Args:
        path: the shared object to load; when None, the environment variable
            TESSEL_DUVU_LIBRARY, then a library beside this module, then the
            plain name on the library path.
    """

    def __init__(self, path=None):
        if path is None:
            path = os.environ.get(LIBRARY_ENV) or _default_library_path()
        self.path = os.fspath(path)
        self._dll = ctypes.CDLL(self.path)
        self._declare()

    def _declare(self):
        c_int, c_void_p, c_uint64 = ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64
        c_int32, c_double = ctypes.c_int32, ctypes.c_double
        functions = {
            "tessel_conv_raw": (c_int, [c_void_p, c_void_p, ctypes.c_char_p, ctypes.POINTER(c_uint64)]),
            "tessel_conv_getProgress_raw": (
                c_int,
                [c_uint64, ctypes.POINTER(c_double), ctypes.POINTER(c_int)],
            ),
            "tessel_conv_close_raw": (c_int, [c_uint64]),
            "tessel_uniteStreams": (c_int, [c_void_p, c_void_p, c_void_p]),
            "tessel_saveFrameRaw": (c_int, [c_int32, c_int32, c_double]),
            "tessel_audioConvRaw": (c_int, [c_void_p, c_void_p, c_int32, c_int32]),
        }
        for name, (restype, argtypes) in functions.items():
            function = getattr(self._dll, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, "_" + name, function)

    def convert(self, source, destination, arguments=None, **members):
        """Starts converting `source` into `destination` and returns its Task.

        The argument document is the complete default (DEFAULT_MEMBERS) with
        each keyword overriding the member of that name; values are sent as
        given, so a value that is not an integer is for the library to refuse.

        Args:
            source: input path (str, bytes or path-like).
            destination: output path.
            arguments: instead of the default document, a dict of members or
                the JSON text itself, sent unchanged; keywords may not be
                combined with it.
            **members: members of the argument document to override.

        Raises:
            ValueError: a keyword names no member, or both `arguments` and
                keywords were given.
            TesselError: the library refused to start (100001 a member is
                missing or invalid; 100006 not JSON, no converter factory,
                or the task could not be started).
        """
        unknown = sorted(set(members) - set(DEFAULT_MEMBERS))
        if unknown:
            raise ValueError(f"unknown argument member(s): {', '.join(unknown)}")
        if arguments is not None and members:
            raise ValueError("give either `arguments` or member keywords, not both")
        if arguments is None:
            document = dict(DEFAULT_MEMBERS)
            document.update(members)
            text = json.dumps(document)
        elif isinstance(arguments, str):
            text = arguments
        else:
            text = json.dumps(arguments)

        source_buffer = _path_buffer(source)
        destination_buffer = _path_buffer(destination)
        task_id = ctypes.c_uint64(0)
        result = self._tessel_conv_raw(
            _address(source_buffer),
            _address(destination_buffer),
            text.encode("utf-8"),
            ctypes.byref(task_id),
        )
        if result != OK:
            raise TesselError(
                result,
                "tessel_conv_raw",
                f"tessel_conv_raw failed with code {result} ({_RESULT_TEXT.get(result, 'unexpected')})",
            )
        return Task(self, task_id.value)

    def unite(self, first, second, output):
        """Unites two inputs into `output`; blocks until the job is done.

        Raises:
            TesselError: the library's result was not 0 (100001, -7, -8, -9).
        """
        buffers = [_path_buffer(path) for path in (first, second, output)]
        result = self._tessel_uniteStreams(*[_address(buffer) for buffer in buffers])
        if result != OK:
            raise TesselError(
                result,
                "tessel_uniteStreams",
                f"tessel_uniteStreams failed with code {result} ({_UNITE_TEXT.get(result, 'unexpected')})",
            )

    def save_frame(self, stream_index, frame_number, time_seconds):
        """Forwards to the converter's saveFrameRaw; returns 0.

        Raises:
            TesselError: the converter's result was not 0.
        """
        result = self._tessel_saveFrameRaw(stream_index, frame_number, time_seconds)
        if result != OK:
            raise TesselError(result, "tessel_saveFrameRaw")
        return result

    def audio_convert(self, source, destination, sample_rate, channels):
        """Forwards to the converter's audioConvRaw; returns 0.

        Raises:
            TesselError: the converter's result was not 0.
        """
        source_buffer = _path_buffer(source)
        destination_buffer = _path_buffer(destination)
        result = self._tessel_audioConvRaw(
            _address(source_buffer), _address(destination_buffer), sample_rate, channels
        )
        if result != OK:
            raise TesselError(result, "tessel_audioConvRaw")
        return result


class Task:
    """A conversion task of the library, started by :meth:`Library.convert`.

    Closing it cancels the conversion if it still runs, waits for its worker
    and forgets it. Used as a context manager it is closed on leaving the
    block, also when an exception leaves it.
    """

    def __init__(self, library, task_id):
        self._library = library
        self.id = task_id
        self._closed = False
        self._lock = threading.Lock()

    @property
    def closed(self):
        """True once :meth:`close` has been called."""
        return self._closed

    def progress(self):
        """Returns (percent, error_code) of the task.

        percent reads 100.0 once the task has ended, successfully or not;
        error_code is 0 while nothing went wrong, else the converter's code
        (-7: it delivered no transcoder; -9: it failed without a code).

        Raises:
            TesselError: the query failed (100006 once the task is closed).
        """
        percent = ctypes.c_double(0.0)
        error_code = ctypes.c_int(0)
        result = self._library._tessel_conv_getProgress_raw(
            self.id, ctypes.byref(percent), ctypes.byref(error_code)
        )
        if result != OK:
            raise TesselError(
                result,
                "tessel_conv_getProgress_raw",
                f"tessel_conv_getProgress_raw failed with code {result} for task {self.id}",
            )
        return percent.value, error_code.value

    def wait(self, poll_interval=0.1, on_progress=None):
        """Polls until the task has ended; returns its error code, 0.

        Args:
            poll_interval: seconds between two queries.
            on_progress: called with the percent after every query.

        Raises:
            TesselError: the task ended with a non-zero error code (its
                `code`), or a query failed.
        """
        while True:
            percent, error_code = self.progress()
            if on_progress is not None:
                on_progress(percent)
            if percent >= 100.0:
                break
            time.sleep(poll_interval)
        if error_code != 0:
            raise TesselError(
                error_code,
                "tessel_conv_getProgress_raw",
                f"task {self.id} failed with error code {error_code} "
                f"({_TASK_TEXT.get(error_code, 'the converter code')})",
            )
        return error_code

    def close(self):
        """Cancels the task if it still runs, joins its worker and forgets it.

        Calling it again does nothing.

        Raises:
            TesselError: the library did not know the task (100006).
        """
        with self._lock:
            if self._closed:
                return
            self._closed = True
        result = self._library._tessel_conv_close_raw(self.id)
        if result != OK:
            raise TesselError(result, "tessel_conv_close_raw")

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc_value, traceback):
        self.close()
        return False

    def __repr__(self):
        state = "closed" if self._closed else "open"
        return f"<tessel_duvu.Task {self.id} {state}>"


_default_library = None
_default_lock = threading.Lock()


def load(path=None):
    """Loads the library (see :class:`Library` for where it is looked for)
    and makes it the one the module-level functions use; returns it."""
    global _default_library
    library = Library(path)
    with _default_lock:
        _default_library = library
    return library


def _library():
    global _default_library
    with _default_lock:
        if _default_library is None:
            _default_library = Library()
        return _default_library


def convert(source, destination, arguments=None, **members):
    """Starts a conversion on the default library; see :meth:`Library.convert`."""
    return _library().convert(source, destination, arguments, **members)


def unite(first, second, output):
    """Unites two inputs on the default library; see :meth:`Library.unite`."""
    return _library().unite(first, second, output)


def save_frame(stream_index, frame_number, time_seconds):
    """saveFrameRaw on the default library; see :meth:`Library.save_frame`."""
    return _library().save_frame(stream_index, frame_number, time_seconds)


def audio_convert(source, destination, sample_rate, channels):
    """audioConvRaw on the default library; see :meth:`Library.audio_convert`."""
    return _library().audio_convert(source, destination, sample_rate, channels)
