"""The one progress poller of the process: a thread that queries every task
being waited for in one pass each tick, and wakes a waiter only when its
task's reading changed, ended or could no longer be read.

The thread starts with the first waiter and stops with the last, so a
process that waits for nothing runs none. A waiter is served from whatever
thread waits (:meth:`Task.wait` blocks on an event, :meth:`Task.wait_async`
on a future of its event loop); the waiting side reads the task itself once
woken, so the poller only has to say that something is new.
"""

from __future__ import annotations

import asyncio
import ctypes
import os
import threading
from typing import Any, Callable, Dict, List, Optional

from ._errors import OK

#: Seconds between two passes. A task's end is seen at most one tick after
#: the library's worker saw it; at 1,000 waiting tasks a pass costs about
#: 0.3 ms of one processor.
TICK = 0.02

#: The library's progress query as Exports.conv_getProgress_unchecked:
#: (task id as c_uint64, byref(percent), byref(error code)) -> result.
Query = Callable[[Any, Any, Any], int]


class Waiter:
    """One task being waited for: how to query it, what it last read, and
    how to wake the one who waits."""

    __slots__ = ("query", "task_id", "notify", "every", "countdown", "percent", "error_code")

    def __init__(self, query: Query, task_id: int, notify: Callable[[], None], every: int = 1) -> None:
        self.query = query
        self.task_id = ctypes.c_uint64(task_id)
        # Called from the poller's thread when the reading is new; must not block.
        self.notify = notify
        # Queried every `every` passes.
        self.every = every
        self.countdown = every
        self.percent = -2.0
        self.error_code = 0


def passes_for(interval: float) -> int:
    """The passes between two queries of a task that asks for `interval`
    seconds between them: at least one."""
    return max(1, int(interval / TICK + 0.5))


def _start_thread(run: Callable[[], None]) -> None:
    threading.Thread(target=run, name="tessel_duvu poller", daemon=True).start()


class Poller:
    """Waiters and the one loop that serves them.

    `start(run)` starts `run` on a thread of its own (a seam: a test passes a
    function that keeps `run` and calls :meth:`run_pass` itself).
    """

    def __init__(self, start: Callable[[Callable[[], None]], None] = _start_thread, tick: float = TICK) -> None:
        self._start = start
        self._tick = tick
        self._lock = threading.Lock()
        self._wake = threading.Condition(self._lock)
        # Insertion-ordered set of the waiters.
        self._waiters: Dict[Waiter, None] = {}
        # Which loop is the current one; 0 while none runs.
        self._loop = 0
        self._loops_started = 0
        self._percent = ctypes.c_double(0.0)
        self._error_code = ctypes.c_int(0)
        self._percent_out = ctypes.byref(self._percent)
        self._error_code_out = ctypes.byref(self._error_code)

    @property
    def running(self) -> bool:
        """Whether a loop is meant to run: from the first waiter to the last."""
        return self._loop != 0

    @property
    def loops_started(self) -> int:
        """How many loops were started so far."""
        return self._loops_started

    def waiting(self) -> int:
        """The number of waiters."""
        return len(self._waiters)

    def add(self, waiter: Waiter) -> None:
        """Serves `waiter` from the next pass on; starts the loop if none runs."""
        with self._lock:
            self._waiters[waiter] = None
            if self._loop != 0:
                return
            self._loops_started += 1
            loop = self._loop = self._loops_started
        try:
            self._start(lambda: self._run(loop))
        except BaseException:
            with self._lock:
                self._waiters.pop(waiter, None)
                if self._loop == loop:
                    self._loop = 0
            raise

    def remove(self, waiter: Waiter) -> None:
        """Serves `waiter` no more; the last one out stops the loop at once.
        Removing a waiter that is not there does nothing."""
        with self._lock:
            if waiter not in self._waiters:
                return
            del self._waiters[waiter]
            if not self._waiters:
                self._loop = 0
                self._wake.notify_all()

    def _run(self, loop: int) -> None:
        with self._lock:
            while True:
                self._wake.wait(self._tick)
                if self._loop != loop:
                    return
                waiters = list(self._waiters)
                self._lock.release()
                try:
                    self.run_pass(waiters)
                finally:
                    self._lock.acquire()

    def run_pass(self, waiters: Optional[List[Waiter]] = None) -> None:
        """Queries each of `waiters` (default: all) that is due, and wakes
        each whose reading is new. A waiter whose task ended, failed or could
        not be queried is woken once and then served no more."""
        if waiters is None:
            with self._lock:
                waiters = list(self._waiters)
        percent, error_code = self._percent, self._error_code
        percent_out, error_code_out = self._percent_out, self._error_code_out
        done = []
        for waiter in waiters:
            if waiter.countdown > 1:
                waiter.countdown -= 1
                continue
            waiter.countdown = waiter.every
            result = waiter.query(waiter.task_id, percent_out, error_code_out)
            if result != OK:
                done.append(waiter)
            else:
                now, code = percent.value, error_code.value
                if now == waiter.percent and code == waiter.error_code:
                    continue
                waiter.percent, waiter.error_code = now, code
                if now >= 100.0:
                    done.append(waiter)
            try:
                waiter.notify()
            except Exception:
                # A waiter whose loop is gone can no longer be woken.
                done.append(waiter)
        for waiter in done:
            self.remove(waiter)

    def _reset_in_child(self) -> None:
        # Only the forking thread lives on in a child: no loop runs there.
        self._lock = threading.Lock()
        self._wake = threading.Condition(self._lock)
        self._loop = 0
        if self._waiters:
            self._loops_started += 1
            loop = self._loop = self._loops_started
            self._start(lambda: self._run(loop))


class ThreadWake:
    """Wakes a thread that waits for its task's next change."""

    __slots__ = ("_changed",)

    def __init__(self) -> None:
        self._changed = threading.Event()

    def notify(self) -> None:
        self._changed.set()

    def wait(self, timeout: Optional[float]) -> None:
        """Returns once notified (at once if it was since the last return),
        or after `timeout` seconds; None waits as long as it takes."""
        self._changed.wait(timeout)
        self._changed.clear()


class LoopWake:
    """Wakes a coroutine of an event loop that awaits its task's next change;
    notified from any thread."""

    __slots__ = ("_loop", "_changed", "_future")

    def __init__(self, loop: asyncio.AbstractEventLoop) -> None:
        self._loop = loop
        self._changed = False
        self._future: Optional[asyncio.Future[None]] = None

    def notify(self) -> None:
        # Raises RuntimeError once the loop is closed: the poller then drops the waiter.
        self._loop.call_soon_threadsafe(self._on_change)

    def _on_change(self) -> None:
        self._changed = True
        future = self._future
        if future is not None and not future.done():
            future.set_result(None)

    async def wait(self) -> None:
        """Returns once notified (at once if it was since the last return)."""
        if not self._changed:
            self._future = self._loop.create_future()
            try:
                await self._future
            finally:
                self._future = None
        self._changed = False


#: The process's poller.
poller = Poller()

if hasattr(os, "register_at_fork"):
    os.register_at_fork(
        before=lambda: poller._lock.acquire(),
        after_in_parent=lambda: poller._lock.release(),
        after_in_child=lambda: poller._reset_in_child(),
    )
