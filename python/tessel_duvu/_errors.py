"""Result codes of the library and the exceptions that carry them."""

from __future__ import annotations

from typing import Optional

from ._output import OutputState, output_left

#: The call did its work.
OK = 0
#: A null pointer, or a member of the argument document missing or not an integer.
E_INVALID_ARGUMENT = 100001
#: Text that is not JSON, no converter factory, an unknown task, or no task started.
E_FAILED = 100006
#: Uniting: no converter factory or transcoder; as a task's code: no transcoder delivered.
E_UNITE_NO_FACTORY = -7
#: Uniting: the converter refused to write the output.
E_UNITE_SAVE_REFUSED = -8
#: Uniting: the converter failed while writing; as a task's code: a failure without a code.
E_UNITE_FAILED = -9

_START_TEXT = {
    E_INVALID_ARGUMENT: "a member of the argument document is missing or not an integer",
    E_FAILED: "the argument text is not JSON, no converter factory, or no task could be started",
}

_UNITE_TEXT = {
    E_INVALID_ARGUMENT: "a null path",
    E_UNITE_NO_FACTORY: "no converter factory or transcoder",
    E_UNITE_SAVE_REFUSED: "the converter refused to write the output",
    E_UNITE_FAILED: "the converter failed while writing",
}

_TASK_TEXT = {
    E_UNITE_NO_FACTORY: "the converter delivered no transcoder",
    E_UNITE_FAILED: "the converter failed without giving a code",
}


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


def start_failed(code: int, source: str, destination: str, detail: str = "") -> TesselError:
    """The error for a conversion the library refused to start."""
    reason = detail or _START_TEXT.get(code, "unexpected result")
    return TesselError(
        code,
        "tessel_conv_raw",
        f"converting {source!r} to {destination!r} could not start: "
        f"tessel_conv_raw failed with code {code} ({reason})",
        source=source,
        destination=destination,
    )


def task_failed(code: int, source: str, destination: str, before: Optional[OutputState]) -> TesselError:
    """The error for a conversion task that ended with a non-zero error
    code; `before` is what was at the destination before it started."""
    reason = _TASK_TEXT.get(code, "the converter's own code")
    return TesselError(
        code,
        "tessel_conv_getProgress_raw",
        f"converting {source!r} to {destination!r} failed with error code {code} "
        f"({reason}); {output_left(destination, before)}",
        source=source,
        destination=destination,
    )


def unite_failed(code: int, first: str, second: str, output: str, before: Optional[OutputState]) -> TesselError:
    """The error for a uniting the library reported as failed; `before` is
    what was at the output before it started."""
    reason = _UNITE_TEXT.get(code, "unexpected result")
    return TesselError(
        code,
        "tessel_uniteStreams",
        f"uniting {first!r} and {second!r} into {output!r} failed: "
        f"tessel_uniteStreams returned {code} ({reason}); {output_left(output, before)}",
        source=first,
        destination=output,
    )
