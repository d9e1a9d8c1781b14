"""asyncio forms of waiting for a task and of uniting."""

from __future__ import annotations

import asyncio
from typing import TYPE_CHECKING, Iterator

from ._paths import PathArg, file_path

if TYPE_CHECKING:
    from ._library import Library
    from ._task import Task


async def wait_async(task: Task, steps: Iterator[None], poll_interval: float) -> None:
    """Runs the task's progress `steps`, sleeping on the event loop between
    two; a cancellation of the awaiting task cancels and closes `task`."""
    try:
        for _ in steps:
            await asyncio.sleep(poll_interval)
    except asyncio.CancelledError as error:
        task.cancel_for(error)
        raise


async def unite_async(
    library: Library, first: PathArg, second: PathArg, output: PathArg, overwrite: bool, keep_partial: bool = False
) -> None:
    """Runs :meth:`Library.unite` in a worker thread.

    The paths are made absolute here, before the thread starts, against the
    working folder of the call. The library cannot stop a uniting once it
    runs: cancelling the awaiting task stops the waiting, not the uniting,
    which goes on in its thread until it is done.
    """
    paths = file_path(first, "the first input"), file_path(second, "the second input"), file_path(output, "the output")
    await asyncio.to_thread(library.unite, *paths, overwrite=overwrite, keep_partial=keep_partial)
