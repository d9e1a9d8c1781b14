"""The metadata is pyproject.toml's, which setuptools reads from version 61
on. An older one (Debian 11 has 52, and pip 20.3, which does not check the
build requirements when build isolation is off) would build a nameless,
empty package: this refuses instead, naming what is needed."""

import sys

import setuptools

NEEDED = (61, 0)


def _version(text: str) -> tuple:
    parts = []
    for part in text.split(".")[:2]:
        digits = "".join(c for c in part if c.isdigit()) or "0"
        parts.append(int(digits))
    return tuple(parts)


if _version(setuptools.__version__) < NEEDED:
    sys.exit(
        f"tessel-duvu: building this package needs setuptools {NEEDED[0]}.{NEEDED[1]} or later "
        f"(pyproject.toml holds its metadata); this Python has setuptools {setuptools.__version__}. "
        "Install with build isolation (leave out --no-build-isolation, pip then fetches it), "
        f"or install setuptools>={NEEDED[0]} first, or install the wheel instead."
    )

setuptools.setup()
