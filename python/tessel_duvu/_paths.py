"""Checks of the files a conversion or a uniting reads and writes, made
before the library is called, so that a mistake in a path is reported at
once and by name instead of as a converter code later on."""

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


def _fail(code: int, reason: str, path: str) -> OSError:
    # OSError picks the subclass (FileNotFoundError, PermissionError, ...)
    # from the errno and shows the path in its message.
    return OSError(code, reason, path)


def check_input(path: str, role: str) -> None:
    """The input exists, is a regular file and is readable."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        raise _fail(errno.ENOENT, f"{role} does not exist", path) from None
    except PermissionError:
        raise _fail(errno.EACCES, f"{role} cannot be reached", path) from None
    if stat.S_ISDIR(info.st_mode):
        raise _fail(errno.EISDIR, f"{role} is a directory, not a file", path)
    if not stat.S_ISREG(info.st_mode):
        raise _fail(errno.EINVAL, f"{role} is not a regular file", path)
    if not os.access(path, os.R_OK):
        raise _fail(errno.EACCES, f"{role} is not readable", path)


def check_output(path: str, inputs: Sequence[str], overwrite: bool) -> None:
    """The output's folder exists and is writable, the output is not a
    directory, not one of the inputs and, unless `overwrite`, not there yet."""
    if not isinstance(overwrite, bool):
        raise TypeError(f"overwrite must be True or False, not {type(overwrite).__name__} ({overwrite!r})")
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise _fail(errno.ENOENT, "the output's folder does not exist", folder)
    if not os.access(folder, os.W_OK | os.X_OK):
        raise _fail(errno.EACCES, "the output's folder is not writable", folder)
    if os.path.isdir(path):
        raise _fail(errno.EISDIR, "the output is a directory", path)
    for source in inputs:
        if _same_file(source, path):
            raise ValueError(f"the output {path!r} is also an input: it would be overwritten while it is read")
    if os.path.exists(path) and not overwrite:
        raise _fail(errno.EEXIST, "the output already exists (pass overwrite=True to replace it)", path)


def _same_file(first: str, second: str) -> bool:
    try:
        return os.path.samefile(first, second)
    except OSError:
        return os.path.realpath(first) == os.path.realpath(second)


def check_files(inputs: Sequence[tuple[str, str]], output: str, overwrite: bool) -> None:
    """Checks each (path, role) of `inputs` and then `output`."""
    for path, role in inputs:
        check_input(path, role)
    check_output(path=output, inputs=[path for path, _ in inputs], overwrite=overwrite)
