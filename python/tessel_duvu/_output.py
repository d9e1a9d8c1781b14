"""What a job that did not complete left at its output: the output is
looked at before the job starts and again after it failed or was
cancelled, so that an output the converter never touched (an existing file
it refused to write, say) is not called incomplete."""

from __future__ import annotations

import os
from typing import NamedTuple, Optional

from ._paths import library_name


class OutputState(NamedTuple):
    """The identity, size and change time of the file at an output's path."""

    device: int
    inode: int
    size: int
    modified_ns: int


def observe_output(path: str) -> Optional[OutputState]:
    """What is at the output `path` now; None when there is nothing."""
    try:
        info = os.stat(library_name(path))
    except (OSError, ValueError):
        return None
    return OutputState(info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns)


def output_left(path: str, before: Optional[OutputState]) -> str:
    """Says what a failed or cancelled job left at `path`, given what was
    there before it: nothing, the file as it was, or an incomplete output."""
    after = observe_output(path)
    if after is None:
        return f"no output was left behind at {path!r}"
    if after == before:
        return f"the output {path!r} is as it was"
    return f"the output {path!r} was left behind and is incomplete ({after.size} bytes)"
