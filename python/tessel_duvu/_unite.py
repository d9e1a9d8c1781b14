"""Uniting two inputs into one output, synchronously."""

from __future__ import annotations

from ._errors import OK, unite_failed
from ._native import Exports, Utf16Path
from ._paths import PathArg, as_text, check_files


def unite(exports: Exports, first: PathArg, second: PathArg, output: PathArg, overwrite: bool) -> None:
    """Unites `first` and then `second` into `output`; blocks until done.
    An existing `output` is refused unless `overwrite`."""
    paths = [as_text(path) for path in (first, second, output)]
    check_files([(paths[0], "the first input"), (paths[1], "the second input")], paths[2], overwrite)
    buffers = [Utf16Path(path) for path in paths]
    result = exports.uniteStreams(*[buffer.address for buffer in buffers])
    if result != OK:
        raise unite_failed(result, *paths)
