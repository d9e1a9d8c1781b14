# Builds for 32-bit (x86) Windows with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-i686-posix); scripts/test-windows.sh builds the
# dependencies and runs the suite under wine.
#
#   cmake -S . -B build-windows/i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#         -DTESSEL_DUVU_WINDOWS_DEPS="<jansson prefix>;<Boost.Thread prefix>;<GoogleTest prefix>"
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TESSEL_DUVU_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
