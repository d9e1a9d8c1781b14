# Builds for 64-bit Arm (aarch64) on an x86-64 Debian host with Debian's
# cross compiler (g++-aarch64-linux-gnu) and the multiarch :arm64 packages
# (jansson, Boost.Thread, GoogleTest).
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The binaries run on the host through the kernel's binfmt_misc and
# qemu-user (scripts/test-arm64.sh registers it), so tests, the tool's
# manual page and the tests' child processes run as they are; CMake sees no
# cross build.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, packages and pkg-config files of the arm64 architecture only.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake /usr/lib64
  /usr/lib/i386-linux-gnu /usr/lib/i386-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
