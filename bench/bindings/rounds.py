"""What the bindings' benchmark programs share: one timed round of calls."""

import time


def timed(run, calls):
    """Runs `run(calls)` once; returns the nanoseconds per call."""
    begin = time.perf_counter_ns()
    run(calls)
    return (time.perf_counter_ns() - begin) / calls
