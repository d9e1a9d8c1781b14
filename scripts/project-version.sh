#!/usr/bin/env bash
# Prints the project version, from the one place it is set (CMakeLists.txt).
sed -n 's/^project(tessel-duvu VERSION \([0-9][0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
