#!/usr/bin/env python3
"""Puts LIBRARY into a wheel tagged for the other processor (aarch64 for an
x86-64 library and the other way round) and runs check_manylinux.py on it,
which must refuse it: a wheel's tag has to name its libraries' processor.

    mislabelled_wheel.py LIBRARY
"""

import os
import subprocess
import sys
import tempfile
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
library = sys.argv[1]
with open(library, "rb") as f:
    header = f.read(20)
# e_machine (little-endian, bytes 18-19): 0x3e x86-64, 0xb7 AArch64.
other = "x86_64" if header[18] == 0xB7 else "aarch64"
with tempfile.TemporaryDirectory() as scratch:
    wheel = os.path.join(scratch, f"probe-1.0-py3-none-manylinux_2_31_{other}.whl")
    with zipfile.ZipFile(wheel, "w") as archive:
        with open(library, "rb") as f:
            archive.writestr("probe/libtessel-duvu.so", f.read())
    result = subprocess.run([sys.executable, os.path.join(here, "check_manylinux.py"), "--allow", "libtessel.so",
                             "--allow", "libplinth.so", "--allow", "libjansson.so.4",
                             "--allow", "libboost_thread.so.1.74.0", wheel])
sys.exit(0 if result.returncode == 1 else 1)
