"""What a job does to its output. The converter writes a file of this
package's own, created exclusively beside the output under a hidden name
(".NAME.XXXXXX.tessel-part"); only a job that succeeded puts it at the
output's name, in one rename, so that the name holds a whole result or what
was there before. Without overwrite the output's name is also claimed here,
created empty and exclusively before the library is called, so that two
jobs can never both write it and a link planted at its name is never
followed; the rename takes the place of that claim only while it is still
this package's. A job that failed or was cancelled removes its hidden file
and its claim (keep_partial keeps the partial data as OUTPUT.partial), and
leaves a file it was to replace as it was."""

from __future__ import annotations

import errno
import os
import secrets
import stat
import string
import threading
from typing import NamedTuple, Optional, Sequence

from ._paths import check_input, check_output, library_name, output_exists

# O_EXCL with O_CREAT also refuses a symbolic link at the name, dangling or
# not; O_NOFOLLOW says so once more, and O_NONBLOCK keeps the open from ever
# waiting on a FIFO.
_CREATE_FLAGS = (
    os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NONBLOCK | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_CLOEXEC", 0)
)

_RANDOM_LETTERS = string.ascii_lowercase + string.digits


class OutputState(NamedTuple):
    """The identity, size and change time of the file at an output's path."""

    device: int
    inode: int
    size: int
    modified_ns: int


class Output:
    """An output as a job found it and what the job made for it.

    Attributes:
        before: what was at the name before (None: nothing), or the empty
            claim when `created`.
        created: whether the name was claimed here, empty, for the job.
        temporary: the hidden file the converter writes (None: the
            converter writes the output itself, a FIFO or a device being
            replaced).
        keep_partial: whether a job that did not complete keeps its
            partial data as OUTPUT.partial.
    """

    def __init__(
        self,
        before: Optional[OutputState],
        created: bool = False,
        temporary: Optional[str] = None,
        temporary_state: Optional[OutputState] = None,
        keep_partial: bool = False,
    ) -> None:
        self.before = before
        self.created = created
        self.temporary = temporary
        self.temporary_state = temporary_state
        self.keep_partial = keep_partial
        #: Set once the job's end was dealt with: what the release kept.
        self.settled = False
        self.kept: Optional[str] = None
        self._lock = threading.Lock()

    def write_name(self, path: str) -> str:
        """The name the library is given for the output `path`."""
        return self.temporary if self.temporary is not None else path


def _state(info: os.stat_result) -> OutputState:
    return OutputState(info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns)


def observe_output(path: str) -> Optional[OutputState]:
    """What is at the output `path` now; None when there is nothing."""
    try:
        return _state(os.stat(library_name(path)))
    except (OSError, ValueError):
        return None


def _observe_name(path: str) -> Optional[OutputState]:
    """What is at the name itself, a link not followed."""
    try:
        return _state(os.lstat(library_name(path)))
    except (OSError, ValueError):
        return None


def _same_file(a: Optional[OutputState], b: Optional[OutputState]) -> bool:
    return a is not None and b is not None and a[:2] == b[:2]


def _is_special(path: str) -> bool:
    """Something is at `path` (a link followed) that is no regular file."""
    try:
        return not stat.S_ISREG(os.stat(library_name(path)).st_mode)
    except (OSError, ValueError):
        return False


def _create(path: str) -> OutputState:
    descriptor = os.open(library_name(path), _CREATE_FLAGS, 0o666)
    try:
        return _state(os.fstat(descriptor))
    finally:
        os.close(descriptor)


def _create_temporary(path: str) -> tuple[str, OutputState]:
    """Creates the hidden file beside `path`: (its name, its state)."""
    folder, name = os.path.split(path)
    for _ in range(16):
        hidden = os.path.join(folder, f".{name}.{''.join(secrets.choice(_RANDOM_LETTERS) for _ in range(6))}.tessel-part")
        try:
            return hidden, _create(hidden)
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "no free name for the file beside the output", path)


def claim_output(path: str, inputs: Sequence[str], overwrite: bool, keep_partial: bool = False) -> Output:
    """Makes the output ready for a job. Without `overwrite` its name is
    claimed here, empty and exclusively: one open that fails if anything (a
    file, a folder, a FIFO, a symbolic link) is at the name, and that also
    answers whether the folder exists and can be written; a failure is then
    named by the usual checks. With `overwrite`, the output is checked as it
    is. Then the hidden file the converter writes is created beside it
    (not for a FIFO or a device being replaced, which the converter is
    given as it is).

    Raises:
        FileExistsError: something is at the name and `overwrite` is False.
        OSError, ValueError, TypeError: as check_output.
    """
    if not isinstance(keep_partial, bool):
        raise TypeError(f"keep_partial must be True or False, not {type(keep_partial).__name__} ({keep_partial!r})")
    if not isinstance(overwrite, bool) or overwrite:
        check_output(path, inputs, overwrite)
        output = Output(observe_output(path), keep_partial=keep_partial)
        if _is_special(path):
            return output
    else:
        try:
            output = Output(_create(path), created=True, keep_partial=keep_partial)
        except OSError as error:
            check_output(path, inputs, overwrite=True)
            if error.errno == errno.EEXIST:
                raise output_exists(path) from None
            raise OSError(error.errno, f"the output cannot be created ({error.strerror})", path) from None
    try:
        output.temporary, output.temporary_state = _create_temporary(path)
    except OSError as error:
        _remove_claim(path, output)
        raise OSError(error.errno, f"the output cannot be written: no file can be made beside it ({error.strerror})",
                      path) from None
    return output


def claim_files(
    inputs: Sequence[tuple[str, str]], output: str, overwrite: bool, keep_partial: bool = False
) -> Output:
    """Checks each (path, role) of `inputs`, then claims `output` (claim_output)."""
    for path, role in inputs:
        check_input(path, role)
    return claim_output(output, [path for path, _ in inputs], overwrite, keep_partial)


def _remove_claim(path: str, output: Output) -> bool:
    """Removes the claim while it is this package's: the same file, empty."""
    if not output.created:
        return False
    output.created = False
    after = _observe_name(path)
    if not _same_file(after, output.before) or after is None or after.size != 0:
        return False
    try:
        os.unlink(library_name(path))
    except OSError:
        return False
    return True


def commit_output(path: str, output: Output) -> Optional[str]:
    """After a job that succeeded: puts the hidden file at the output's
    name, once. None when it did (or there is none); else what went wrong,
    the hidden file removed and what is at the name left as it is."""
    with output._lock:
        if output.settled:
            return None
        output.settled = True
        temporary = output.temporary
        if temporary is None:
            return None
        if not _same_file(_observe_name(temporary), output.temporary_state):
            _remove_claim(path, output)
            return f"the file the output {path!r} was written to ({temporary!r}) was removed or replaced during the job"
        if output.created:
            now = _observe_name(path)
            if not _same_file(now, output.before) or now is None or now.size != 0:
                output.created = False
                _unlink(temporary)
                return (
                    f"the output {path!r} was removed or replaced during the job: the result was not put there, "
                    "and what is there now is left as it is"
                )
        elif output.before is not None:
            try:
                old = os.lstat(library_name(path))
                if stat.S_ISREG(old.st_mode):
                    os.chmod(library_name(temporary), stat.S_IMODE(old.st_mode))
            except OSError:
                pass
        try:
            os.replace(library_name(temporary), library_name(path))
        except OSError as error:
            _unlink(temporary)
            _remove_claim(path, output)
            return f"the result cannot be put at the output {path!r} ({error.strerror})"
        output.created = False
        return None


def _unlink(path: str) -> None:
    try:
        os.unlink(library_name(path))
    except OSError:
        pass


def release_output(path: str, output: Output) -> bool:
    """After a refused start, a failed or a cancelled job, once: removes the
    hidden file (or, with keep_partial, renames it to OUTPUT.partial) and the
    claim while it is still this package's, empty. True when the claim was
    removed. Any other file is left alone."""
    with output._lock:
        if output.settled:
            return False
        output.settled = True
        temporary = output.temporary
        if temporary is not None:
            partial = _observe_name(temporary)
            if _same_file(partial, output.temporary_state):
                if output.keep_partial and partial is not None:
                    kept = path + ".partial"
                    try:
                        os.link(library_name(temporary), library_name(kept))
                        _unlink(temporary)
                    except OSError:
                        kept = temporary
                    output.kept = f"; the partial output was kept as {kept!r} ({partial.size} bytes)"
                else:
                    _unlink(temporary)
        return _remove_claim(path, output)


def output_left(path: str, output: Output) -> str:
    """Says what a failed or cancelled job left at `path`, given what was
    there before it: nothing (the hidden file and the empty claim are
    removed), the file as it was, or an incomplete output; and where the
    partial data was kept, when asked for."""
    claimed = output.created
    before = output.before
    release_output(path, output)
    after = observe_output(path)
    if after is None:
        text = f"no output was left behind at {path!r}"
    elif not claimed and after == before:
        text = f"the output {path!r} is as it was"
    else:
        text = f"the output {path!r} was left behind and is incomplete ({after.size} bytes)"
    return text + (output.kept or "")
