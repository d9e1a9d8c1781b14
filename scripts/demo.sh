#!/usr/bin/env bash
# The main job: builds the library and converts a sample file through it,
# showing the task's progress until it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default > /dev/null
cmake --build --preset default -j"${JOBS:-$(nproc)}" --target tessel-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((8 * 1024 * 1024)) /dev/urandom > "$work/sample.bin"
# The stand-in converter copies in chunks; the delay lets a person watch.
export TESSEL_STANDIN_CHUNK_BYTES=${TESSEL_STANDIN_CHUNK_BYTES:-131072}
export TESSEL_STANDIN_DELAY_MS=${TESSEL_STANDIN_DELAY_MS:-40}
build/tools/tessel-convert convert "$work/sample.bin" "$work/converted.bin" "$@"
cmp "$work/sample.bin" "$work/converted.bin" && echo "output matches the input byte for byte"
