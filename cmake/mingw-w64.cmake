# Shared part of the MinGW-w64 toolchain files (x86_64-w64-mingw32.cmake,
# i686-w64-mingw32.cmake): Debian's cross compilers of the posix thread model
# (the win32 model lacks std::thread in GCC 12), Windows libraries and
# packages only, and wine to run what is built.
#
# TESSEL_DUVU_MINGW_TRIPLET  set by the including toolchain file
# TESSEL_DUVU_WINDOWS_DEPS   where the Windows builds of jansson, Boost.Thread
#                            and GoogleTest are installed (a list; the
#                            environment variable of the same name is read
#                            when the cache variable is not given)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)

set(CMAKE_C_COMPILER ${TESSEL_DUVU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSEL_DUVU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSEL_DUVU_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${TESSEL_DUVU_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${TESSEL_DUVU_MINGW_TRIPLET}-objdump)

if(NOT DEFINED TESSEL_DUVU_WINDOWS_DEPS AND DEFINED ENV{TESSEL_DUVU_WINDOWS_DEPS})
  set(TESSEL_DUVU_WINDOWS_DEPS "$ENV{TESSEL_DUVU_WINDOWS_DEPS}")
endif()
# try_compile projects see the same dependencies.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSEL_DUVU_WINDOWS_DEPS TESSEL_DUVU_WINEPREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSEL_DUVU_MINGW_TRIPLET} ${TESSEL_DUVU_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the Windows dependencies' files only.
set(_tessel_duvu_pc "")
foreach(_dir IN LISTS TESSEL_DUVU_WINDOWS_DEPS)
  list(APPEND _tessel_duvu_pc ${_dir}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" _tessel_duvu_pc "${_tessel_duvu_pc}")
set(ENV{PKG_CONFIG_LIBDIR} "${_tessel_duvu_pc}")
set(ENV{PKG_CONFIG_PATH} "")

# Programs built here run under wine, in a prefix of the build's own (never
# the one in the home folder): TESSEL_DUVU_WINEPREFIX, by default wine/ in
# the build tree. scripts/test-windows.sh prepares it and its server. CTest
# prepends this; the tests are listed when CTest runs, not while building.
find_program(TESSEL_DUVU_WINE wine)
if(TESSEL_DUVU_WINE)
  if(NOT DEFINED TESSEL_DUVU_WINEPREFIX)
    set(TESSEL_DUVU_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${TESSEL_DUVU_WINEPREFIX} WINEDEBUG=-all ${TESSEL_DUVU_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
