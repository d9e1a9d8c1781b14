"""A conversion task of the library: progress, waiting, closing, and the
ways a task is closed when its owner forgets to."""

from __future__ import annotations

import contextlib
import threading
import time
import warnings
from types import TracebackType
from typing import TYPE_CHECKING, Any, Callable, Generator, Iterator, Optional, Tuple, Type

from ._async import wait_async
from ._errors import E_FAILED, OK, TesselError, task_failed
from ._native import QueryFailed
from ._output import Output, commit_output, output_left, release_output
from ._poller import TICK, ThreadWake, Waiter, passes_for, poller

if TYPE_CHECKING:
    from ._native import Exports

#: Called with the percent done each time it changes.
ProgressCallback = Callable[[float], None]

#: Seconds between two progress queries while waiting: one tick of the
#: process's poller, which queries every waiting task in one pass.
POLL_INTERVAL = TICK


def _add_note(error: BaseException, note: str) -> None:
    # Exception notes exist from Python 3.11 on; before, the note is left out.
    add_note = getattr(error, "add_note", None)
    if add_note is not None:
        add_note(note)


class Task:
    """A conversion started by :func:`convert`, named by its task id.

    Wait for it with :meth:`wait` (or ``await task``) and always close it:
    :meth:`close` cancels a conversion still running, waits for its worker
    and forgets the task. Used as a context manager (``with`` or ``async
    with``), leaving the block normally waits for the conversion to finish
    and raises :class:`TesselError` if it failed; leaving it by an exception
    (``KeyboardInterrupt`` included) cancels the conversion. Either way the
    task is closed. A task dropped without being closed is closed when it is
    collected, with a ``ResourceWarning``.

    Attributes:
        id: the library's task id.
        source: the input being converted.
        destination: the output being written.
    """

    def __init__(
        self,
        exports: Exports,
        task_id: int,
        source: str,
        destination: str,
        output: Output = Output(None),
    ) -> None:
        # output: how the destination was found before the start.
        self._exports = exports
        self._output = output
        self.id = task_id
        self.source = source
        self.destination = destination
        self._lock = threading.Lock()
        self._closed = False
        self._succeeded = False

    @property
    def closed(self) -> bool:
        """True once :meth:`close` has been called."""
        return self._closed

    def progress(self) -> Tuple[float, int]:
        """Returns (percent, error_code) of the task.

        percent reads 100.0 once the task has ended, successfully or not;
        error_code is 0 while nothing went wrong, else the converter's code
        (-7: it delivered no transcoder; -9: it failed without a code).

        Raises:
            TesselError: the query failed (100006 once the task is closed).
        """
        try:
            return self._exports.conv_progress(self.id)
        except QueryFailed as failed:
            result = failed.result
        raise TesselError(
            result,
            "tessel_conv_getProgress_raw",
            f"tessel_conv_getProgress_raw failed with code {result} for task {self.id}"
            + (" (the task is closed)" if self._closed else ""),
            source=self.source,
            destination=self.destination,
        )

    def _watch(self, on_progress: Optional[ProgressCallback]) -> Generator[None, None, None]:
        """Queries the task once per step until it has ended, reporting each
        new percent; raises if it failed or was closed meanwhile."""
        last: Optional[float] = None
        while True:
            try:
                percent, error_code = self.progress()
            except TesselError as error:
                if error.code == E_FAILED and self._closed:
                    if self._succeeded:
                        return  # closed after it had ended well: its result is in place
                    raise self._cancelled_error() from None
                raise
            if on_progress is not None and percent != last:
                on_progress(percent)
            last = percent
            if percent >= 100.0:
                break
            yield
        if error_code != 0:
            raise task_failed(error_code, self.source, self.destination, self._output)
        self._put_in_place()

    def _put_in_place(self) -> None:
        """After the conversion succeeded: the result goes to the output's name."""
        problem = commit_output(self.destination, self._output)
        self._succeeded = problem is None
        if problem is not None:
            raise TesselError(
                E_FAILED,
                "tessel_conv_getProgress_raw",
                f"converting {self.source!r} to {self.destination!r} failed: {problem}",
                source=self.source,
                destination=self.destination,
            )

    def _cancelled_error(self) -> TesselError:
        return TesselError(
            E_FAILED,
            "tessel_conv_getProgress_raw",
            f"converting {self.source!r} to {self.destination!r} was cancelled: task {self.id} "
            f"was closed before it ended; {output_left(self.destination, self._output)}",
            source=self.source,
            destination=self.destination,
        )

    def wait(
        self,
        timeout: Optional[float] = None,
        on_progress: Optional[ProgressCallback] = None,
        *,
        poll_interval: float = POLL_INTERVAL,
    ) -> None:
        """Blocks until the conversion has ended; returns nothing when it succeeded.

        Args:
            timeout: seconds to wait at most; None waits as long as it takes.
            on_progress: called with the percent done, each time it changes
                (the last call gives 100.0).
            poll_interval: seconds between two progress queries, rounded
                to whole ticks of the process's poller (POLL_INTERVAL).

        Raises:
            TimeoutError: the conversion had not ended after `timeout`
                seconds; it goes on, and may be waited for again.
            TesselError: the conversion failed (its `code` is the task's
                error code; the message names source, destination and
                whether the incomplete output was left behind), or the task
                was closed before it ended.
        """
        deadline = None if timeout is None else time.monotonic() + timeout
        wake = ThreadWake()
        waiter = Waiter(self._exports.conv_getProgress_unchecked, self.id, wake.notify, passes_for(poll_interval))
        try:
            for _ in self._watch(on_progress):
                poller.add(waiter)
                left = None
                if deadline is not None:
                    left = deadline - time.monotonic()
                    if left <= 0:
                        raise TimeoutError(
                            f"converting {self.source!r} to {self.destination!r} had not ended after {timeout} s"
                        )
                wake.wait(left)
        finally:
            poller.remove(waiter)

    async def wait_async(
        self, on_progress: Optional[ProgressCallback] = None, *, poll_interval: float = POLL_INTERVAL
    ) -> None:
        """Waits for the conversion like :meth:`wait`, without blocking the
        event loop. ``await task`` does the same.

        Cancelling the awaiting asyncio task (``asyncio.timeout`` and
        ``asyncio.wait_for`` included) cancels and closes the conversion.

        Raises:
            TesselError: as for :meth:`wait`.
        """
        waiter = Waiter(self._exports.conv_getProgress_unchecked, self.id, lambda: None, passes_for(poll_interval))
        await wait_async(self, self._watch(on_progress), waiter)

    def __await__(self) -> Generator[Any, None, None]:
        return self.wait_async().__await__()

    def close(self) -> None:
        """Cancels the conversion if it still runs, waits for its worker and
        forgets the task. Calling it again does nothing.

        Raises:
            TesselError: the library did not know the task (100006).
        """
        with self._lock:
            if self._closed:
                return
            # A conversion that has ended well is kept, also when nobody
            # waited for it: one look before the close tells.
            succeeded = False
            try:
                percent, error_code = self.progress()
                succeeded = percent >= 100.0 and error_code == 0
            except TesselError:
                pass
            self._closed = True
            result = self._exports.conv_close_raw(self.id)
        if succeeded:
            self._put_in_place()
        else:
            release_output(self.destination, self._output)
        if result != OK:
            raise TesselError(result, "tessel_conv_close_raw", source=self.source, destination=self.destination)

    def cancel_for(self, error: BaseException) -> None:
        """Closes the task because `error` interrupted its owner, and notes
        on `error` what became of a conversion that had not ended."""
        if self._closed:
            return
        ended = False
        try:
            ended = self.progress()[0] >= 100.0
        except TesselError:
            pass
        try:
            self.close()
        except TesselError as problem:
            # The result could not be put in place: said beside the error.
            _add_note(error, f"tessel_duvu: {problem}")
            return
        if not ended:
            _add_note(
                error,
                f"tessel_duvu: converting {self.source!r} to {self.destination!r} was cancelled; "
                f"{output_left(self.destination, self._output)}",
            )

    def _leave(self, exc_value: Optional[BaseException]) -> bool:
        """Leaving a block by an exception cancels the task; leaving it
        with the task already closed needs nothing more. True when done."""
        if exc_value is not None:
            self.cancel_for(exc_value)
            return True
        return self._closed

    @contextlib.contextmanager
    def _cancelling_on_error(self) -> Iterator[None]:
        try:
            yield
        except BaseException as error:
            self.cancel_for(error)
            raise

    def __enter__(self) -> Task:
        return self

    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc_value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        if not self._leave(exc_value):
            with self._cancelling_on_error():
                self.wait()
            self.close()

    async def __aenter__(self) -> Task:
        return self

    async def __aexit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc_value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        if not self._leave(exc_value):
            with self._cancelling_on_error():
                await self.wait_async()
            self.close()

    def __del__(self) -> None:
        if getattr(self, "_closed", True):
            return
        try:
            warnings.warn(
                f"tessel_duvu task {self.id} ({self.source!r} to {self.destination!r}) was never closed; "
                "closing it now",
                ResourceWarning,
                source=self,
            )
        finally:
            try:
                self.close()
            except Exception:
                pass

    def __repr__(self) -> str:
        state = "closed" if self._closed else "open"
        return f"<tessel_duvu.Task {self.id} {state} {self.source!r} -> {self.destination!r}>"
