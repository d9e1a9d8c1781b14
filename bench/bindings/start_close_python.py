"""The Python binding's start and close of a conversion (Library.convert,
then Task.close) against raw ctypes calls of tessel_conv_raw and
tessel_conv_close_raw of the same loaded library.

Each start converts the same one-byte input into an output that is not
there yet; both sides remove the output after the close, and the removal
is timed on both. Rounds alternate between the two; each figure
is the median over the rounds, the ratio the median of the rounds' ratios.
The raw side is what a careful ctypes caller writes: the functions declared
once, the argument document made once as bytes, the task id's out-value
made once; before each start the same checks of the files as the binding's
(the system calls it makes: a stat and a readability test of the input,
then the output's exclusive creation and a stat of it), then the two paths
encoded as UTF-16.

Environment: TESSEL_DUVU_LIBRARY (the library), TESSEL_BENCH_BRIEF=1 (a few
calls only, to show that the program runs).
"""

import ctypes
import json
import os
import stat
import sys
import tempfile

import tessel_duvu
from rounds import compare

BRIEF = os.environ.get("TESSEL_BENCH_BRIEF") == "1"
CALLS = 20 if BRIEF else 200
ROUNDS = 1 if BRIEF else 41


def main():
    library_path = os.environ[tessel_duvu.LIBRARY_ENV]
    library = tessel_duvu.load(library_path)
    raw = ctypes.CDLL(library_path)
    start, close = raw.tessel_conv_raw, raw.tessel_conv_close_raw
    start.restype, close.restype = ctypes.c_int, ctypes.c_int
    start.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64)]
    close.argtypes = [ctypes.c_uint64]
    document = json.dumps(dict(tessel_duvu.DEFAULT_MEMBERS)).encode("utf-8")
    task_id = ctypes.c_uint64()
    task_id_out = ctypes.byref(task_id)
    with tempfile.TemporaryDirectory(prefix="tessel-duvu-bench-") as folder:
        source = os.path.join(folder, "in.bin")
        destination = os.path.join(folder, "out.bin")
        with open(source, "wb") as file:
            file.write(b"x")
        unlink, convert = os.unlink, library.convert

        def through_binding(calls):
            for _ in range(calls):
                convert(source, destination).close()
                # A conversion that ended before the close is kept; one that
                # had not leaves nothing.
                try:
                    unlink(destination)
                except FileNotFoundError:
                    pass

        create = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC

        def checked(source, destination):
            if not stat.S_ISREG(os.stat(source).st_mode) or not os.access(source, os.R_OK):
                sys.exit(f"{source} is no readable file")
            descriptor = os.open(destination, create, 0o666)
            try:
                os.fstat(descriptor)
            finally:
                os.close(descriptor)

        def through_ctypes(calls):
            for _ in range(calls):
                checked(source, destination)
                result = start(
                    (source + "\0").encode("utf-16-le"), (destination + "\0").encode("utf-16-le"), document, task_id_out
                )
                if result != 0 or close(task_id.value) != 0:
                    sys.exit(f"the raw start or close failed ({result})")
                unlink(destination)

        compare("python start+close", "raw ctypes", through_binding, through_ctypes, ROUNDS, CALLS, 1.25, "us")


if __name__ == "__main__":
    main()
