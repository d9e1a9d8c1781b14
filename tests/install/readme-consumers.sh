#!/bin/sh
# The commands the C and Python guides (docs/c.md, python/README.md) give a
# consumer of an installed tessel-duvu, as written there, with the prefix
# /opt/tessel-duvu replaced by $1. Runs in the scratch folder $2, which
# stands for the source folder (examples/ and README.md copied there), with
# no library path set.
set -eu
prefix=$1
sources=$(cd "$(dirname "$0")/../.." && pwd)
cd "$2"
unset LD_LIBRARY_PATH TESSEL_DUVU_LIBRARY PYTHONPATH
rm -rf examples && cp -R "$sources/examples" "$sources/README.md" .

# The C example through pkg-config, finding the library at run time by its run path.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c11 examples/c/convert.c $(pkg-config --cflags --libs tessel-duvu) \
   -Wl,-rpath,"$(pkg-config --variable=libdir tessel-duvu)" -o convert
./convert README.md README.copy
cmp README.md README.copy

# The installed Python package finds the installed library by itself
# (when the build installs it: TESSEL_DUVU_BINDING_PYTHON).
[ "${TESSEL_DUVU_TEST_PYTHON:-1}" = 1 ] || exit 0
PYTHONPATH=$prefix/lib/python3/site-packages python3 -c \
  'import tessel_duvu; print(tessel_duvu.load().path, tessel_duvu.save_frame(0, 0, 0.0))'
