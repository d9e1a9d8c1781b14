"""The Python binding while tasks wait, against the raw library: CPU per
second above the interpreter's own idle, resident memory per open task, and
how long after the library's worker saw a task's end the binding's wait
returns.

Each figure comes from fresh processes, one per side and round, in rotating
order (a process's second set of tasks would find the first one's freed
stacks and heap, and look cheaper):

- idle: the binding loaded, one conversion done, an event loop that sleeps;
- raw: N tasks started through raw ctypes calls and left open, unwatched
  (the library's own workers are all that runs);
- binding: N tasks started by Library.convert and awaited (wait_async), so
  the process's poller queries them all once a tick.

Every task's converter never ends: the stand-in writes one byte of two,
then pauses for a day. CPU is the process's (every thread's) CPU time over
the wall time; the ratio is (binding - idle) / (raw - idle). Memory is the
growth of the resident set from before the starts, per task, taken 0.5 s
after them and again after STEADY seconds (by then a runtime has trimmed
the heap that the burst of starts made it grow; V8 does so, CPython has
nothing to trim); the second is what the target speaks of.
The end latency: while N tasks wait, tasks of an empty input (which the
converter ends at once) are started through the binding at random moments;
a raw ctypes watcher thread queries each every 0.5 ms and notes when it
first reads the end, and the latency is the binding's wait returning after
that.

Environment: TESSEL_DUVU_LIBRARY (the library), TESSEL_BENCH_BRIEF=1 (a few
tasks and one short round, to show that the program runs),
TESSEL_BENCH_ROUNDS (rounds, default 5).
"""

import asyncio
import ctypes
import gc
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BRIEF = os.environ.get("TESSEL_BENCH_BRIEF") == "1"
ROUNDS = 1 if BRIEF else int(os.environ.get("TESSEL_BENCH_ROUNDS", "5"))
COUNTS = (20,) if BRIEF else (1000, 100)
SECONDS = 0.3 if BRIEF else 3.0
# When the resident set is taken a second time, from the starts on: long
# enough for a runtime's idle-time heap trimming (V8's memory reducer, say).
STEADY = 1.0 if BRIEF else 15.0
ENDS = 4 if BRIEF else 40
# Seconds after which a process is taken as stuck: the run fails rather than waits.
CHILD_TIMEOUT = 180
# Never ends: one byte of two, then a pause of a day (cut short by the close).
NEVER_ENDING = {"TESSEL_STANDIN_CHUNK_BYTES": "1", "TESSEL_STANDIN_DELAY_MS": "86400000"}


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class Raw:
    """The library's entry points as a ctypes caller declares them."""

    def __init__(self, path, members):
        library = ctypes.CDLL(path)
        self.start, self.query, self.close = (
            library.tessel_conv_raw,
            library.tessel_conv_getProgress_raw,
            library.tessel_conv_close_raw,
        )
        self.start.restype = self.query.restype = self.close.restype = ctypes.c_int
        self.start.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64)]
        self.query.argtypes = [ctypes.c_uint64, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int)]
        self.close.argtypes = [ctypes.c_uint64]
        self.document = json.dumps(members).encode("utf-8")
        self.task_id = ctypes.c_uint64()

    def convert(self, source, destination):
        result = self.start(
            (source + "\0").encode("utf-16-le"),
            (destination + "\0").encode("utf-16-le"),
            self.document,
            ctypes.byref(self.task_id),
        )
        if result != 0:
            sys.exit(f"the raw start failed ({result})")
        return self.task_id.value


def watch_ends(raw, pending, seen, stop):
    """The raw watcher: notes when each id of `pending` first reads ended."""
    percent, error_code = ctypes.c_double(), ctypes.c_int()
    percent_out, error_code_out = ctypes.byref(percent), ctypes.byref(error_code)
    while not stop.is_set():
        for task_id in list(pending):
            if raw.query(task_id, percent_out, error_code_out) == 0 and percent.value >= 100.0:
                seen[task_id] = time.monotonic()
                pending.discard(task_id)
        time.sleep(0.0005)


async def end_latencies(library, raw, folder, ends):
    """Milliseconds from the raw watcher's sight of each end to the binding's."""
    pending, seen, returned = set(), {}, {}
    stop = threading.Event()
    watcher = threading.Thread(target=watch_ends, args=(raw, pending, seen, stop))
    watcher.start()

    async def one(index):
        await asyncio.sleep(random.uniform(0.0, 0.3))
        source = os.path.join(folder, f"empty{index}.bin")
        open(source, "wb").close()
        task = library.convert(source, os.path.join(folder, f"ended{index}.bin"))
        ended.append(task)
        pending.add(task.id)
        await task.wait_async()
        returned[task.id] = time.monotonic()

    # Closed once the watcher has seen every end: a closed task reads as unknown.
    ended = []
    try:
        await asyncio.gather(*(one(index) for index in range(ends)))
        while pending:
            await asyncio.sleep(0.01)
    finally:
        stop.set()
        watcher.join()
        for task in ended:
            task.close()
    return [(returned[task_id] - seen[task_id]) * 1000.0 for task_id in returned]


async def child(side, count, seconds):
    import tessel_duvu

    library_path = os.environ[tessel_duvu.LIBRARY_ENV]
    library = tessel_duvu.load(library_path)
    raw = Raw(library_path, dict(tessel_duvu.DEFAULT_MEMBERS))
    figures = {}
    with tempfile.TemporaryDirectory(prefix="tessel-duvu-bench-") as folder:
        source = os.path.join(folder, "in.bin")
        with open(source, "wb") as file:
            file.write(b"xy")
        empty = os.path.join(folder, "empty.bin")
        open(empty, "wb").close()
        # The first start's costs (the factory, the code paths) before the count.
        async with library.convert(empty, os.path.join(folder, "warm.bin")) as task:
            await task.wait_async()
        raw.close(raw.convert(empty, os.path.join(folder, "warm-raw.bin")))
        gc.collect()
        before = resident_bytes()
        ids, tasks, waits = [], [], []
        if side == "raw":
            ids = [raw.convert(source, os.path.join(folder, f"out{i}.bin")) for i in range(count)]
        elif side == "binding":
            tasks = [library.convert(source, os.path.join(folder, f"out{i}.bin")) for i in range(count)]
            waits = [asyncio.ensure_future(task.wait_async()) for task in tasks]
        started = time.monotonic()
        await asyncio.sleep(0.5)
        gc.collect()
        figures["bytes_per_task"] = (resident_bytes() - before) / count
        cpu, wall = time.process_time(), time.monotonic()
        await asyncio.sleep(seconds)
        figures["cpu_ms_per_s"] = (time.process_time() - cpu) / (time.monotonic() - wall) * 1000.0
        await asyncio.sleep(max(0.0, STEADY - (time.monotonic() - started)))
        gc.collect()
        figures["steady_bytes_per_task"] = (resident_bytes() - before) / count
        if side == "binding":
            figures["latencies_ms"] = await end_latencies(library, raw, folder, ENDS)
        for task_id in ids:
            raw.close(task_id)
        for wait in waits:
            wait.cancel()
        await asyncio.gather(*waits, return_exceptions=True)
        for task in tasks:
            task.close()
    print(json.dumps(figures))


def run_child(side, count):
    environment = dict(os.environ, **NEVER_ENDING)
    output = subprocess.run(
        [sys.executable, __file__, "child", side, str(count), str(SECONDS)],
        env=environment,
        check=True,
        stdout=subprocess.PIPE,
        text=True,
        timeout=CHILD_TIMEOUT,
    ).stdout
    return json.loads(output.strip().splitlines()[-1])


def spread(values, digits=2, unit="x"):
    return (
        f"{statistics.median(values):.{digits}f}{unit} "
        f"(rounds {min(values):.{digits}f}-{max(values):.{digits}f}{unit})"
    )


def main():
    sides = ["idle", "raw", "binding"]
    for count in COUNTS:
        cpu_ratios, memory_ratios, steady_ratios, latencies = [], [], [], []
        above, library_own, binding_bytes, raw_bytes, binding_steady, raw_steady = [], [], [], [], [], []
        for round_index in range(ROUNDS):
            order = sides[round_index % 3 :] + sides[: round_index % 3]
            figures = {side: run_child(side, count) for side in order}
            idle = figures["idle"]["cpu_ms_per_s"]
            binding_cpu = figures["binding"]["cpu_ms_per_s"] - idle
            raw_cpu = figures["raw"]["cpu_ms_per_s"] - idle
            above.append(binding_cpu)
            library_own.append(raw_cpu)
            cpu_ratios.append(binding_cpu / raw_cpu if raw_cpu > 0 else float("inf"))
            binding_bytes.append(figures["binding"]["bytes_per_task"])
            raw_bytes.append(figures["raw"]["bytes_per_task"])
            memory_ratios.append(binding_bytes[-1] / raw_bytes[-1] if raw_bytes[-1] > 0 else float("inf"))
            binding_steady.append(figures["binding"]["steady_bytes_per_task"])
            raw_steady.append(figures["raw"]["steady_bytes_per_task"])
            steady_ratios.append(binding_steady[-1] / raw_steady[-1] if raw_steady[-1] > 0 else float("inf"))
            latencies.extend(figures["binding"]["latencies_ms"])
        print(
            f"python waiting, {count} tasks: CPU above idle {statistics.median(above):.1f} ms/s, "
            f"the library's own {statistics.median(library_own):.1f} ms/s, "
            f"ratio {spread(cpu_ratios)}; target <= 1.5x"
        )
        print(
            f"python memory per open task, {count} tasks, {STEADY:.0f} s after the starts: "
            f"{statistics.median(binding_steady) / 1024:.1f} KiB, "
            f"the library's own {statistics.median(raw_steady) / 1024:.1f} KiB, "
            f"ratio {spread(steady_ratios)}; target <= 1.25x "
            f"(0.5 s after: {statistics.median(binding_bytes) / 1024:.1f} KiB against "
            f"{statistics.median(raw_bytes) / 1024:.1f} KiB, {spread(memory_ratios)})"
        )
        latencies.sort()
        p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
        print(
            f"python end seen after the library's worker, {count} tasks waiting: "
            f"median {statistics.median(latencies):.1f} ms, p99 {p99:.1f} ms, max {latencies[-1]:.1f} ms "
            f"({len(latencies)} ends, {ROUNDS} rounds); target p99 <= 25 ms"
        )


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "child":
        asyncio.run(child(sys.argv[2], int(sys.argv[3]), float(sys.argv[4])))
    else:
        main()
