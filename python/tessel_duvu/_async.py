"""asyncio forms of waiting for a task and of uniting."""

from __future__ import annotations

import asyncio
from typing import TYPE_CHECKING, Iterator

from ._paths import PathArg, file_path
from ._poller import LoopWake, Waiter, poller

if TYPE_CHECKING:
    from ._library import Library
    from ._task import Task


async def wait_async(task: Task, steps: Iterator[None], waiter: Waiter) -> None:
    """Runs the task's progress `steps`, awaiting between two the process's
    poller's word that `waiter`'s task has news; a cancellation of the
    awaiting task cancels and closes `task`."""
    wake = LoopWake(asyncio.get_running_loop())
    waiter.notify = wake.notify
    try:
        for _ in steps:
            poller.add(waiter)
            await wake.wait()
    except asyncio.CancelledError as error:
        task.cancel_for(error)
        raise
    finally:
        poller.remove(waiter)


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
