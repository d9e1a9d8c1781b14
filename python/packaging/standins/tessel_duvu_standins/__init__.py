"""For tests: tessel-duvu's stand-in converter (libtessel.so) and logging
service (libplinth.so). The converter copies bytes and converts nothing.

Installed beside tessel-duvu, it is what tessel_duvu loads: its two
libraries are loaded before libtessel-duvu.so, and
``tessel_duvu.converter().is_standin`` is then True.
"""

import os

#: The folder holding libtessel.so and libplinth.so.
LIBRARY_DIR = os.path.dirname(os.path.abspath(__file__))
