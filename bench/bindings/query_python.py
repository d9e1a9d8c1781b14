"""The Python binding's progress query (Task.progress) against a raw ctypes
call of the same function of the same loaded library, on one open task.

Rounds alternate between the two; each figure is the median over the rounds,
the ratio the median of the rounds' ratios. The raw call is the quickest a
ctypes caller can write that gets both values: the function declared once,
the out-values and their byref() made once, both values read after each
call (making byref() at each call, as most callers write it, costs about
90 ns more).

Environment: TESSEL_DUVU_LIBRARY (the library), TESSEL_BENCH_BRIEF=1 (a few
calls only, to show that the program runs).
"""

import ctypes
import os
import sys
import tempfile

import tessel_duvu
from rounds import compare

BRIEF = os.environ.get("TESSEL_BENCH_BRIEF") == "1"
CALLS = 1000 if BRIEF else 200_000
ROUNDS = 1 if BRIEF else 9


def main():
    library_path = os.environ[tessel_duvu.LIBRARY_ENV]
    with tempfile.TemporaryDirectory(prefix="tessel-duvu-bench-") as folder:
        source = os.path.join(folder, "in.bin")
        with open(source, "wb") as file:
            file.write(b"x")
        with tessel_duvu.convert(source, os.path.join(folder, "out.bin")) as task:
            task.wait(poll_interval=0.001)
            raw = ctypes.CDLL(library_path).tessel_conv_getProgress_raw
            raw.restype = ctypes.c_int
            raw.argtypes = [ctypes.c_uint64, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int)]
            percent, error_code = ctypes.c_double(), ctypes.c_int()
            task_id, byref = task.id, ctypes.byref
            percent_out, error_code_out = byref(percent), byref(error_code)

            def through_binding(calls):
                progress = task.progress
                for _ in range(calls):
                    progress()

            def through_ctypes(calls):
                for _ in range(calls):
                    raw(task_id, percent_out, error_code_out)
                    (percent.value, error_code.value)

            if task.progress() != (100.0, 0) or raw(task_id, byref(percent), byref(error_code)) != 0:
                sys.exit("the task does not read as ended")
            compare("python query", "raw ctypes", through_binding, through_ctypes, ROUNDS, CALLS, 1.3)


if __name__ == "__main__":
    main()
