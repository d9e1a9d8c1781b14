"""What the bindings' benchmark programs share: timed rounds of calls, the
binding's and the raw FFI's in turn, and the line that reports them."""

import statistics
import time


def timed(run, calls):
    """Runs `run(calls)` once; returns the nanoseconds per call."""
    begin = time.perf_counter_ns()
    run(calls)
    return (time.perf_counter_ns() - begin) / calls


def compare(name, raw_name, through_binding, through_raw, rounds, calls, target, unit="ns"):
    """Times `rounds` rounds of `calls` calls of each side in turn and prints
    each side's median per call (in `unit`, ns or us) and the median of the
    rounds' ratios against `target`."""
    scale, digits = (1000, 1) if unit == "us" else (1, 0)
    binding, plain = [], []
    for _ in range(rounds):
        binding.append(timed(through_binding, calls) / scale)
        plain.append(timed(through_raw, calls) / scale)
    ratios = [b / p for b, p in zip(binding, plain)]
    print(
        f"{name}: binding {statistics.median(binding):.{digits}f} {unit}, "
        f"{raw_name} {statistics.median(plain):.{digits}f} {unit}, "
        f"ratio {statistics.median(ratios):.2f}x (rounds {min(ratios):.2f}-{max(ratios):.2f}x, "
        f"{rounds} rounds of {calls} calls; target <= {target}x)"
    )
