"""What a job does to its output: without overwrite the output is created
here, exclusively, before the library is called, so that two jobs can never
both write it and a link planted at its name is never followed; and what a
job that did not complete left there. The output is looked at before the job
starts and again after it failed or was cancelled, so that an output the
converter never touched (an existing file it refused to write, say) is not
called incomplete, and an empty file made here for a job that failed is
removed again."""

from __future__ import annotations

import errno
import os
from typing import NamedTuple, Optional, Sequence

from ._paths import check_input, check_output, library_name, output_exists

# O_EXCL with O_CREAT also refuses a symbolic link at the name, dangling or
# not; O_NOFOLLOW says so once more, and O_NONBLOCK keeps the open from ever
# waiting on a FIFO.
_CREATE_FLAGS = (
    os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NONBLOCK | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_CLOEXEC", 0)
)


class OutputState(NamedTuple):
    """The identity, size and change time of the file at an output's path."""

    device: int
    inode: int
    size: int
    modified_ns: int


class Output(NamedTuple):
    """An output as a job found it: what was there before (None: nothing),
    and whether that file was created here, empty, for the job."""

    before: Optional[OutputState]
    created: bool = False


def _state(info: os.stat_result) -> OutputState:
    return OutputState(info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns)


def observe_output(path: str) -> Optional[OutputState]:
    """What is at the output `path` now; None when there is nothing."""
    try:
        return _state(os.stat(library_name(path)))
    except (OSError, ValueError):
        return None


def claim_output(path: str, inputs: Sequence[str], overwrite: bool) -> Output:
    """Makes the output ready for a job. Without `overwrite` it is created
    here, empty and exclusively: one open that fails if anything (a file, a
    folder, a FIFO, a symbolic link) is at the name, and that also answers
    whether the folder exists and can be written; a failure is then named by
    the usual checks. With `overwrite`, the output is checked as it is.

    Raises:
        FileExistsError: something is at the name and `overwrite` is False.
        OSError, ValueError, TypeError: as check_output.
    """
    if not isinstance(overwrite, bool) or overwrite:
        check_output(path, inputs, overwrite)
        return Output(observe_output(path))
    try:
        descriptor = os.open(library_name(path), _CREATE_FLAGS, 0o666)
    except OSError as error:
        check_output(path, inputs, overwrite=True)
        if error.errno == errno.EEXIST:
            raise output_exists(path) from None
        raise OSError(error.errno, f"the output cannot be created ({error.strerror})", path) from None
    try:
        created = _state(os.fstat(descriptor))
    finally:
        os.close(descriptor)
    return Output(created, created=True)


def claim_files(inputs: Sequence[tuple[str, str]], output: str, overwrite: bool) -> Output:
    """Checks each (path, role) of `inputs`, then claims `output` (claim_output)."""
    for path, role in inputs:
        check_input(path, role)
    return claim_output(output, [path for path, _ in inputs], overwrite)


def release_output(path: str, output: Output) -> bool:
    """After a refused start or a failed job: removes the output if it is
    still the empty file created for the job (the same file, nothing
    written); True when it did. Any other file is left alone."""
    after = observe_output(path)
    if not output.created or output.before is None or after is None:
        return False
    if after[:2] != output.before[:2] or after.size != 0:
        return False
    try:
        os.unlink(library_name(path))
    except OSError:
        return False
    return True


def output_left(path: str, output: Output) -> str:
    """Says what a failed or cancelled job left at `path`, given what was
    there before it: nothing (an empty file created for the job is removed),
    the file as it was, or an incomplete output."""
    release_output(path, output)
    after = observe_output(path)
    if after is None:
        return f"no output was left behind at {path!r}"
    if not output.created and after == output.before:
        return f"the output {path!r} is as it was"
    return f"the output {path!r} was left behind and is incomplete ({after.size} bytes)"
