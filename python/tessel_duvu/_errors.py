"""Result codes of the library and the exceptions that carry them."""

from __future__ import annotations

from typing import Mapping, Optional

from ._output import Output, output_left

# contract:codes (generated from contract/contract.json by contract/generate.py)
#: Result code of success: the call did its work.
OK = 0
#: Missing or invalid argument: a null pointer, a path with a high surrogate that no low surrogate
#: follows, or a required member of the argument document absent or not a JSON integer.
E_INVALID_ARGUMENT = 100001
#: Argument text that is not JSON, no converter factory, a task id that is not registered, a task
#: that could not be started (memory, thread), or a forwarded call that threw.
E_FAILED = 100006
#: Uniting: no converter factory or transcoder could be had.
E_UNITE_NO_FACTORY = -7
#: Uniting: the converter refused to start writing the output.
E_UNITE_SAVE_REFUSED = -8
#: Uniting: the converter failed while writing.
E_UNITE_FAILED = -9
#: A task's error code: the converter reported a transcoder but delivered none.
E_TASK_NO_TRANSCODER = -7
#: A task's error code: the converter failed without giving a code, or a call into it threw.
E_TASK_FAILED = -9

#: What each code means, by the call that gave it ("task": a task's error code).
MEANINGS: Mapping[str, Mapping[int, str]] = {
    "tessel_conv_raw": {
        OK: "started",
        E_INVALID_ARGUMENT: (
            "a null pointer, a path with a high surrogate that no low surrogate follows, or a member of the"
            " argument document missing or not a JSON integer"
        ),
        E_FAILED: (
            "the argument text is not JSON, there is no converter factory, or the task could not be started"
        ),
    },
    "tessel_conv_getProgress_raw": {
        OK: "progress and error code written",
        E_INVALID_ARGUMENT: "a null pointer",
        E_FAILED: "no such task",
    },
    "task": {
        OK: "no failure",
        E_TASK_NO_TRANSCODER: "the converter reported a transcoder but delivered none",
        E_TASK_FAILED: "the converter failed without giving a code",
    },
    "tessel_conv_close_raw": {
        OK: "closed",
        E_FAILED: "no such task",
    },
    "tessel_uniteStreams": {
        OK: "united",
        E_INVALID_ARGUMENT: "a null path, or a path with a high surrogate that no low surrogate follows",
        E_UNITE_NO_FACTORY: "no converter factory or transcoder could be had",
        E_UNITE_SAVE_REFUSED: "the converter refused to write the output",
        E_UNITE_FAILED: "the converter failed while writing",
    },
    "tessel_saveFrameRaw": {
        E_FAILED: "the converter's saveFrameRaw threw, or returned 100006 itself",
    },
    "tessel_audioConvRaw": {
        E_FAILED: "the converter's audioConvRaw threw, or returned 100006 itself",
    },
}

#: What a code that MEANINGS does not list means, by the call that gave it.
OTHERWISE: Mapping[str, str] = {
    "tessel_conv_raw": "not a result of tessel_conv_raw",
    "tessel_conv_getProgress_raw": "not a result of tessel_conv_getProgress_raw",
    "task": "the converter's own failure code",
    "tessel_conv_close_raw": "not a result of tessel_conv_close_raw",
    "tessel_uniteStreams": "not a result of tessel_uniteStreams",
    "tessel_saveFrameRaw": "the converter's saveFrameRaw result, unchanged",
    "tessel_audioConvRaw": "the converter's audioConvRaw result, unchanged",
}
# /contract:codes


class TesselError(Exception):
    """A failure reported by the library.

    Attributes:
        code: the numeric result or error code.
        entry_point: the name of the C function that reported it.
        source: the input of the failed call, where it had one.
        destination: the output of the failed call, where it had one.
    """

    def __init__(
        self,
        code: int,
        entry_point: str,
        message: Optional[str] = None,
        *,
        source: Optional[str] = None,
        destination: Optional[str] = None,
    ) -> None:
        self.code = code
        self.entry_point = entry_point
        self.source = source
        self.destination = destination
        if message is None:
            message = f"{entry_point} failed with code {code}"
        super().__init__(message)


class LibraryNotFoundError(OSError):
    """libtessel-duvu.so was found in none of the places searched."""


def describe(call: str, code: int) -> str:
    """What `code` means as the result of `call` (an entry point's name, or
    "task" for a task's error code), in a few words."""
    listed = MEANINGS.get(call, {}).get(code)
    return listed if listed is not None else OTHERWISE.get(call, f"not a result of {call}")


def start_failed(code: int, source: str, destination: str, detail: str = "") -> TesselError:
    """The error for a conversion the library refused to start."""
    reason = detail or describe("tessel_conv_raw", code)
    return TesselError(
        code,
        "tessel_conv_raw",
        f"converting {source!r} to {destination!r} could not start: "
        f"tessel_conv_raw failed with code {code} ({reason})",
        source=source,
        destination=destination,
    )


def task_failed(code: int, source: str, destination: str, output: Output) -> TesselError:
    """The error for a conversion task that ended with a non-zero error
    code; `output` is how the destination was found before it started."""
    reason = describe("task", code)
    return TesselError(
        code,
        "tessel_conv_getProgress_raw",
        f"converting {source!r} to {destination!r} failed with error code {code} "
        f"({reason}); {output_left(destination, output)}",
        source=source,
        destination=destination,
    )


def unite_failed(code: int, first: str, second: str, output: str, found: Output) -> TesselError:
    """The error for a uniting the library reported as failed; `found` is
    how the output was found before it started."""
    reason = describe("tessel_uniteStreams", code)
    return TesselError(
        code,
        "tessel_uniteStreams",
        f"uniting {first!r} and {second!r} into {output!r} failed: "
        f"tessel_uniteStreams returned {code} ({reason}); {output_left(output, found)}",
        source=first,
        destination=output,
    )
