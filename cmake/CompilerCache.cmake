# Compiles through ccache when it is found, so that a build folder made anew
# (CI's clean clone, each platform's and checker's build) takes what an
# earlier build of the same sources with the same compiler and flags already
# compiled. Its cache is the project's: $TESSEL_DUVU_CACHE/ccache, or
# ${XDG_CACHE_HOME:-~/.cache}/tessel-duvu/ccache, as the scripts' other
# cached builds. A launcher given on the command line is kept;
# -DTESSEL_DUVU_CCACHE=OFF compiles directly.
option(TESSEL_DUVU_CCACHE "Compile through ccache when it is found" ON)
if(TESSEL_DUVU_CCACHE AND NOT CMAKE_C_COMPILER_LAUNCHER AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TESSEL_DUVU_CCACHE_PROGRAM ccache)
  if(TESSEL_DUVU_CCACHE_PROGRAM)
    if(NOT "$ENV{TESSEL_DUVU_CACHE}" STREQUAL "")
      set(TESSEL_DUVU_CCACHE_DIR "$ENV{TESSEL_DUVU_CACHE}/ccache")
    elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(TESSEL_DUVU_CCACHE_DIR "$ENV{XDG_CACHE_HOME}/tessel-duvu/ccache")
    else()
      set(TESSEL_DUVU_CCACHE_DIR "$ENV{HOME}/.cache/tessel-duvu/ccache")
    endif()
    # (Debian's ccache takes its settings from the environment only.)
    set(launcher ${CMAKE_COMMAND} -E env "CCACHE_DIR=${TESSEL_DUVU_CCACHE_DIR}" ${TESSEL_DUVU_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    message(STATUS "Compiling through ccache, its cache in ${TESSEL_DUVU_CCACHE_DIR}")
  endif()
endif()
