"""Tests of the process's progress poller (tessel_duvu._poller): driven pass
by pass through its start seam and a fake query, then as the waits use it."""

import asyncio
import ctypes
import os
import threading
import unittest
from unittest import mock

import tessel_duvu
from scratch import ScratchTestCase
from tessel_duvu import _poller
from tessel_duvu._poller import Poller, Waiter, passes_for


class FakeLibrary:
    """A progress query over a table of readings; counts the queries of each id."""

    def __init__(self):
        self.readings = {}  # id -> (result, percent, error_code)
        self.queries = {}

    def query(self, task_id, percent_out, error_code_out):
        task_id = task_id.value
        self.queries[task_id] = self.queries.get(task_id, 0) + 1
        result, percent, error_code = self.readings[task_id]
        ctypes.cast(percent_out, ctypes.POINTER(ctypes.c_double))[0] = percent
        ctypes.cast(error_code_out, ctypes.POINTER(ctypes.c_int))[0] = error_code
        return result


class ManualStart:
    """The poller's start seam: keeps each loop instead of running it."""

    def __init__(self):
        self.loops = []

    def __call__(self, run):
        self.loops.append(run)


class PollerTest(unittest.TestCase):
    def setUp(self):
        self.library = FakeLibrary()
        self.start = ManualStart()
        self.poller = Poller(start=self.start)
        self.woken = []

    def waiter(self, task_id, percent=10.0, error_code=0, result=0, every=1):
        self.library.readings[task_id] = (result, percent, error_code)
        waiter = Waiter(self.library.query, task_id, lambda: self.woken.append(task_id), every)
        self.poller.add(waiter)
        return waiter

    def test_the_loop_starts_with_the_first_waiter_and_stops_with_the_last(self):
        self.assertFalse(self.poller.running)
        first, second = self.waiter(1), self.waiter(2)
        self.assertEqual(len(self.start.loops), 1, "the second waiter shares the first one's loop")
        self.poller.remove(first)
        self.assertTrue(self.poller.running)
        self.poller.remove(second)
        self.assertFalse(self.poller.running)
        self.poller.remove(second)
        self.waiter(3)
        self.assertEqual(len(self.start.loops), 2, "a waiter after the last one left starts a new loop")
        self.assertTrue(self.poller.running)

    def test_one_pass_queries_every_waiter_once_and_wakes_those_with_news(self):
        for task_id in range(1, 101):
            self.waiter(task_id)
        self.poller.run_pass()
        self.assertEqual(self.library.queries, {task_id: 1 for task_id in range(1, 101)})
        self.assertEqual(sorted(self.woken), list(range(1, 101)), "the first reading is news")
        self.woken.clear()
        self.library.readings[7] = (0, 20.0, 0)
        self.library.readings[9] = (0, 10.0, -5)
        self.poller.run_pass()
        self.assertEqual(sorted(self.woken), [7, 9], "only a changed percent or error code wakes")
        self.assertEqual(set(self.library.queries.values()), {2})

    def test_an_end_between_passes_is_reported_once_and_the_task_left(self):
        cases = [
            ("finished", (0, 100.0, 0)),
            ("failed", (0, 100.0, -9)),
            ("closed meanwhile", (tessel_duvu.E_FAILED, 0.0, 0)),
        ]
        for name, reading in cases:
            with self.subTest(name):
                self.setUp()
                self.waiter(1)
                other = self.waiter(2)
                self.poller.run_pass()
                self.woken.clear()
                self.library.readings[1] = reading
                for _ in range(3):
                    self.poller.run_pass()
                self.assertEqual(self.woken, [1])
                self.assertEqual(self.library.queries[1], 2, "an ended task is queried no more")
                self.assertEqual(self.poller.waiting(), 1)
                self.poller.remove(other)
                self.assertFalse(self.poller.running)

    def test_the_last_task_ending_stops_the_loop(self):
        self.waiter(1, percent=100.0)
        self.poller.run_pass()
        self.assertEqual(self.woken, [1])
        self.assertFalse(self.poller.running)

    def test_a_waiter_asking_for_a_longer_interval_is_queried_every_few_passes(self):
        self.waiter(1, every=3)
        self.waiter(2)
        for _ in range(9):
            self.poller.run_pass()
        self.assertEqual(self.library.queries, {1: 3, 2: 9})
        self.assertEqual(passes_for(_poller.TICK / 10), 1)
        self.assertEqual(passes_for(_poller.TICK * 3), 3)

    def test_a_waiter_that_cannot_be_woken_is_dropped(self):
        def gone():
            raise RuntimeError("Event loop is closed")

        self.library.readings[1] = (0, 10.0, 0)
        self.poller.add(Waiter(self.library.query, 1, gone))
        self.poller.run_pass()
        self.assertFalse(self.poller.running)

    def test_the_loop_thread_ends_once_the_last_waiter_leaves(self):
        threads = []

        def start(run):
            thread = threading.Thread(target=run, daemon=True)
            threads.append(thread)
            thread.start()

        poller = Poller(start=start, tick=3600.0)
        self.library.readings[1] = (0, 10.0, 0)
        waiter = Waiter(self.library.query, 1, lambda: None)
        poller.add(waiter)
        poller.remove(waiter)
        threads[0].join(60)
        self.assertFalse(threads[0].is_alive(), "the loop did not wait for its tick to end")


class ScratchTest(ScratchTestCase):
    prefix = "tessel-duvu-poller-"


def slow_conversions():
    """The stand-in converter copies 1 KiB and then pauses for a minute (cut
    short by a close). Tasks started inside must be closed inside."""
    return mock.patch.dict(os.environ, {"TESSEL_STANDIN_CHUNK_BYTES": "1024", "TESSEL_STANDIN_DELAY_MS": "60000"})


class WaitingThroughThePollerTest(ScratchTest):
    # Tasks started with slow conversions are closed before the environment
    # is put back: the stand-in reads it on the workers' threads.

    def test_waits_in_many_threads_share_one_loop_which_stops_after_them(self):
        poller = _poller.poller
        loops = poller.loops_started
        handed, errors = threading.Semaphore(0), []
        add = poller.add

        def add_and_tell(waiter):
            add(waiter)
            handed.release()

        def wait(task):
            try:
                task.wait(timeout=3600)
            except Exception as error:  # the close below ends the wait
                errors.append(error)

        with slow_conversions():
            tasks = [
                tessel_duvu.convert(self.write(f"in{i}.bin", b"x" * 4096), self.path(f"out{i}.bin"))
                for i in range(4)
            ]
            waiting = [threading.Thread(target=wait, args=(task,)) for task in tasks]
            with mock.patch.object(poller, "add", add_and_tell):
                for thread in waiting:
                    thread.start()
                for _ in tasks:
                    self.assertTrue(handed.acquire(timeout=60))
            self.assertEqual(poller.waiting(), 4)
            self.assertEqual(poller.loops_started, loops + 1)
            for task in tasks:
                task.close()
            for thread in waiting:
                thread.join(60)
        self.assertEqual(len(errors), 4)
        self.assertTrue(all("was cancelled" in str(error) for error in errors), errors)
        self.assertEqual(poller.waiting(), 0)
        self.assertFalse(poller.running)

    def test_a_timed_out_wait_leaves_the_poller(self):
        with slow_conversions():
            with tessel_duvu.convert(self.write("in.bin", b"x" * 4096), self.path("out.bin")) as task:
                with self.assertRaises(TimeoutError):
                    task.wait(timeout=0.05)
                self.assertEqual(_poller.poller.waiting(), 0)
                self.assertFalse(_poller.poller.running)
                task.close()

    def test_a_cancelled_await_leaves_the_poller(self):
        async def main():
            task = tessel_duvu.convert(self.write("in.bin", b"x" * 4096), self.path("out.bin"))
            seen = asyncio.Event()
            waiting = asyncio.ensure_future(task.wait_async(on_progress=lambda percent: seen.set()))
            await seen.wait()
            waiting.cancel()
            with self.assertRaises(asyncio.CancelledError):
                await waiting
            self.assertTrue(task.closed)

        with slow_conversions():
            asyncio.run(main())
        self.assertEqual(_poller.poller.waiting(), 0)
        self.assertFalse(_poller.poller.running)

    def test_an_awaited_end_is_seen_through_the_poller(self):
        async def main():
            source = self.write("in.bin", b"y" * 3000)
            async with tessel_duvu.convert(source, self.path("out.bin")) as task:
                seen = []
                await task.wait_async(on_progress=seen.append)
            self.assertEqual(seen[-1], 100.0)
            self.assertEqual(self.read(self.path("out.bin")), b"y" * 3000)

        with mock.patch.dict(os.environ, {"TESSEL_STANDIN_CHUNK_BYTES": "1024", "TESSEL_STANDIN_DELAY_MS": "20"}):
            asyncio.run(main())
        self.assertFalse(_poller.poller.running)


if __name__ == "__main__":
    unittest.main()
