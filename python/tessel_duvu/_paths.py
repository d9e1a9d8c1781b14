"""Checks of the files a conversion or a uniting reads and writes, made
before the library is called, so that a mistake in a path is reported at
once and by name instead of as a converter code later on.

The checks look at the very file the converter will open: the library
names files by the UTF-8 form of the text it is given, whatever the
interpreter's file system encoding, so each path is checked by its UTF-8
bytes, and a path that has none (an unpaired surrogate, which is how Python
shows bytes of a name that are not UTF-8) is refused."""

from __future__ import annotations

import errno
import os
import stat
from typing import Sequence, Union

#: What the functions of this package accept as a path.
PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def as_text(path: PathArg) -> str:
    """The path as text, decoded the way the file system names it."""
    return os.fsdecode(os.fspath(path))


def file_path(path: PathArg, role: str) -> str:
    """A file's path as the text the library is given: bytes are read as
    UTF-8, the encoding the library names files in, and a relative path is
    made absolute against the working folder of the call.

    Raises:
        ValueError: the path holds a NUL, is bytes that are not UTF-8, or
            is text with an unpaired surrogate; the library can name none
            of these.
    """
    value = os.fspath(path)
    if isinstance(value, bytes):
        try:
            text = value.decode("utf-8")
        except UnicodeDecodeError:
            raise ValueError(
                f"{role} {value!r} is not UTF-8: the library names files only by UTF-8 text"
            ) from None
    else:
        text = value
    if "\0" in text:
        raise ValueError(f"{role} {text!r} holds a NUL character")
    if text and not os.path.isabs(text):
        # Once, here: the checks, the create and the library all name the
        # file this folder holds now, whatever the folder is later. (No
        # normalising: "a/.." is left to the system, as a link may be in it.)
        text = os.path.join(os.getcwd(), text)
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(
            f"{role} {text!r} holds an unpaired surrogate (bytes of a name that are not UTF-8?): "
            "the library names files only by UTF-8 text"
        ) from None
    return text


def library_name(path: str) -> bytes:
    """The name of the file the library opens for `path` (a file_path)."""
    return path.encode("utf-8")


def _shown(name: bytes) -> str:
    return name.decode("utf-8", "surrogateescape")


def _fail(code: int, reason: str, path: str) -> OSError:
    # OSError picks the subclass (FileNotFoundError, PermissionError, ...)
    # from the errno and shows the path in its message.
    return OSError(code, reason, path)


def check_input(path: str, role: str) -> None:
    """The input exists, is a regular file and is readable."""
    name = library_name(path)
    try:
        info = os.stat(name)
    except FileNotFoundError:
        raise _fail(errno.ENOENT, f"{role} does not exist", path) from None
    except PermissionError:
        raise _fail(errno.EACCES, f"{role} cannot be reached", path) from None
    if stat.S_ISDIR(info.st_mode):
        raise _fail(errno.EISDIR, f"{role} is a directory, not a file", path)
    if not stat.S_ISREG(info.st_mode):
        raise _fail(errno.EINVAL, f"{role} is not a regular file", path)
    if not os.access(name, os.R_OK):
        raise _fail(errno.EACCES, f"{role} is not readable", path)


def check_output(path: str, inputs: Sequence[str], overwrite: bool) -> None:
    """The output's folder exists and is writable, the output is not a
    directory, not one of the inputs and, unless `overwrite`, not there yet."""
    if not isinstance(overwrite, bool):
        raise TypeError(f"overwrite must be True or False, not {type(overwrite).__name__} ({overwrite!r})")
    name = library_name(path)
    folder = os.path.dirname(os.path.abspath(name))
    if not os.path.isdir(folder):
        raise _fail(errno.ENOENT, "the output's folder does not exist", _shown(folder))
    if not os.access(folder, os.W_OK | os.X_OK):
        raise _fail(errno.EACCES, "the output's folder is not writable", _shown(folder))
    if os.path.isdir(name):
        raise _fail(errno.EISDIR, "the output is a directory", path)
    for source in inputs:
        if _same_file(library_name(source), name):
            raise ValueError(f"the output {path!r} is also an input: it would be overwritten while it is read")
    if os.path.lexists(name) and not overwrite:
        raise output_exists(path)


def output_exists(path: str) -> OSError:
    """The error for an output that is there already and may not be replaced."""
    return _fail(errno.EEXIST, "the output already exists (pass overwrite=True to replace it)", path)


def _same_file(first: bytes, second: bytes) -> bool:
    try:
        return os.path.samefile(first, second)
    except OSError:
        return os.path.realpath(first) == os.path.realpath(second)


def check_files(inputs: Sequence[tuple[str, str]], output: str, overwrite: bool) -> None:
    """Checks each (path, role) of `inputs` and then `output`."""
    for path, role in inputs:
        check_input(path, role)
    check_output(path=output, inputs=[path for path, _ in inputs], overwrite=overwrite)
