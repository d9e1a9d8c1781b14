"""convert.py SOURCE DESTINATION [--force] [Member=Value ...]

Converts SOURCE into DESTINATION with a progress line, then unites SOURCE
and DESTINATION into DESTINATION.twice. Ctrl-C cancels the conversion.
"""

import sys

import tessel_duvu

USAGE = "usage: convert.py SOURCE DESTINATION [--force] [Member=Value ...]"


def main(argv: list[str]) -> int:
    force = "--force" in argv
    operands = [arg for arg in argv if arg != "--force"]
    if len(operands) < 2:
        print(USAGE, file=sys.stderr)
        return 2
    source, destination, *assignments = operands
    try:
        # The default document with each Member=Value replacing its namesake.
        arguments = dict(tessel_duvu.DEFAULT_MEMBERS)
        for assignment in assignments:
            name, _, value = assignment.partition("=")
            arguments[name] = int(value)
        with tessel_duvu.convert(source, destination, arguments, overwrite=force) as task:
            task.wait(on_progress=lambda percent: print(f"\r{source}: {percent:5.1f} %", end="", flush=True))
        print(f"\nconverted {source} into {destination}")
        tessel_duvu.unite(source, destination, destination + ".twice", overwrite=force)
        print(f"united {source} and {destination} into {destination}.twice")
        return 0
    except FileExistsError as error:
        print(f"\nconvert.py: {error.filename}: already exists (--force replaces it)", file=sys.stderr)
        return 1
    except (tessel_duvu.TesselError, OSError, ValueError, TypeError) as error:
        # TesselError: the library reported a failure (.code, .entry_point);
        # the others: a mistake found before the library was called.
        print(f"\nconvert.py: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
