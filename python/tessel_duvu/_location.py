"""Where an installed copy of the package finds its library.

The build's install step replaces this file with one that names the
installed library folder, relative to this package's folder.
"""

from typing import Optional

#: The folder of libtessel-duvu.so relative to this package, or None when the
#: package was not installed with the library.
INSTALLED_LIBRARY_DIR: Optional[str] = None
