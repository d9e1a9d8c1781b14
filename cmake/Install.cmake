# Installation: the public header, libtessel-duvu.so, the command-line host,
# the bindings, a CMake package (find_package(tessel-duvu) ->
# tessel-duvu::tessel-duvu) and a pkg-config file (tessel-duvu.pc).
#
# Components
#   library      lib/libtessel-duvu.so.0 (-> .so.0.MINOR.PATCH)
#   development  the header, the development link lib/libtessel-duvu.so, the
#                CMake package, the pkg-config file, and the link stubs
#                lib/tessel-duvu/link/libtessel.so and libplinth.so
#   runtime      bin/tessel-convert with its manual page and shell completions
#   python       the Python package (python/CMakeLists.txt)
#   node         the Node.js package's files, share/tessel-duvu/node
#   dotnet       TesselDuvu.dll with its documentation, lib/cli/tessel-duvu
#   standins     lib/libtessel.so and lib/libplinth.so, our stand-ins for the
#                closed converter and logging libraries: for tests, they copy
#                bytes and convert nothing. Only when asked for:
#                cmake --install <build> --component standins
#
# A plain `cmake --install <build> --prefix <dir>` installs all but the
# stand-ins. libtessel-duvu.so needs libtessel.so and libplinth.so by name
# to run a program: the loader finds them
# beside it (its run path is $ORIGIN) or on the loader path (the system's
# library folders, LD_LIBRARY_PATH). To link one, the pkg-config file and the
# CMake package point the linker at the link stubs (-rpath-link), so neither
# need be on the build machine. The exported CMake targets never name them,
# so find_package works with the real libraries alone.
include(CMakePackageConfigHelpers)

set(TESSEL_DUVU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessel-duvu)

include(${CMAKE_CURRENT_LIST_DIR}/RunPaths.cmake)

install(TARGETS tessel-duvu EXPORT tessel-duvu-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)

# libtessel-duvu.so needs the converter and logging libraries: in the build
# tree it finds the stand-ins in standins/, an installed copy looks beside
# itself once the library path had its say. The host finds the library.
tessel_duvu_run_paths(tessel-duvu
  BUILD_TREE "$ORIGIN/standins" INSTALLED "$ORIGIN"
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
tessel_duvu_run_paths(tessel-convert
  BUILD_TREE "$ORIGIN/..:$ORIGIN/../standins" INSTALLED "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/tessel-duvu/tessel-duvu.h
  ${TESSEL_DUVU_GENERATED_INCLUDE_DIR}/tessel-duvu/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel-duvu COMPONENT development)

# The stand-ins, only when asked for. The product links them in the build
# tree only (CMakeLists.txt), so the export set never names them.
if(TARGET tessel AND TARGET plinth)
  install(TARGETS tessel plinth
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins EXCLUDE_FROM_ALL)
endif()

# The Node.js package's own files (npm install <prefix>/share/tessel-duvu/node
# takes in koffi); it finds the library on the loader path.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/node/lib
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tessel-duvu/node COMPONENT node)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/node/package.json ${PROJECT_SOURCE_DIR}/bindings/node/index.d.ts
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tessel-duvu/node COMPONENT node)

# The link stubs (standins/link), for linking without the converter and the
# logging service on the machine: with the development files, out of the
# loader's way.
if(TARGET tessel-link-stub AND TARGET plinth-link-stub)
  install(TARGETS tessel-link-stub plinth-link-stub
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tessel-duvu/link COMPONENT development)
endif()

install(EXPORT tessel-duvu-targets
  NAMESPACE tessel-duvu::
  FILE tessel-duvuTargets.cmake
  DESTINATION ${TESSEL_DUVU_CMAKE_DIR}
  COMPONENT development)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/tessel-duvuConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvuConfig.cmake
  INSTALL_DESTINATION ${TESSEL_DUVU_CMAKE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvuConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvuConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvuConfigVersion.cmake
  DESTINATION ${TESSEL_DUVU_CMAKE_DIR}
  COMPONENT development)

# pkg-config: paths relative to the pkg-config file, so the prefix may move;
# a Debian package's are the system's own (/usr/include, no /../).
if(TESSEL_DUVU_DEBIAN_PACKAGES)
  set(TESSEL_DUVU_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH to_prefix
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(TESSEL_DUVU_PC_PREFIX "\${pcfiledir}/${to_prefix}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessel-duvu.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvu.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvu.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
