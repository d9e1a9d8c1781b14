# Builds for 64-bit (x64) Windows with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64-posix); scripts/test-windows.sh builds the
# dependencies and runs the suite under wine.
#
#   cmake -S . -B build-windows/x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#         -DTESSEL_DUVU_WINDOWS_DEPS="<jansson prefix>;<Boost.Thread prefix>;<GoogleTest prefix>"
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TESSEL_DUVU_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
