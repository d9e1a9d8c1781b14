"""Uniting two inputs into one output, synchronously."""

from __future__ import annotations

from ._errors import E_FAILED, OK, TesselError, unite_failed
from ._native import Exports, utf16_path
from ._output import claim_files, commit_output, release_output
from ._paths import PathArg, file_path


def unite(
    exports: Exports, first: PathArg, second: PathArg, output: PathArg, overwrite: bool, keep_partial: bool = False
) -> None:
    """Unites `first` and then `second` into `output`; blocks until done.
    An existing `output` is refused unless `overwrite`; without it the
    output is claimed here, exclusively, before the library is called. The
    uniting writes a hidden file beside the output, renamed onto it once
    the library reported success."""
    first_text, second_text = file_path(first, "the first input"), file_path(second, "the second input")
    output_text = file_path(output, "the output")
    found = claim_files(
        [(first_text, "the first input"), (second_text, "the second input")], output_text, overwrite, keep_partial
    )
    try:
        result = exports.uniteStreams(
            utf16_path(first_text), utf16_path(second_text), utf16_path(found.write_name(output_text))
        )
    except BaseException:
        release_output(output_text, found)
        raise
    if result != OK:
        raise unite_failed(result, first_text, second_text, output_text, found)
    problem = commit_output(output_text, found)
    if problem is not None:
        raise TesselError(
            E_FAILED,
            "tessel_uniteStreams",
            f"uniting {first_text!r} and {second_text!r} into {output_text!r} failed: {problem}",
            source=first_text,
            destination=output_text,
        )
