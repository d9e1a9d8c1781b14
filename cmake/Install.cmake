# Installation: the public header, libtessel-duvu.so, the command-line host,
# a CMake package (find_package(tessel-duvu) -> tessel-duvu::tessel-duvu) and
# a pkg-config file (tessel-duvu.pc).
#
# Components
#   runtime      lib/libtessel-duvu.so, bin/tessel-convert
#   development  the header, the CMake package, the pkg-config file
#   standins     lib/libtessel.so and lib/libplinth.so, our stand-ins for the
#                closed converter and logging libraries
#
# A plain `cmake --install <build> --prefix <dir>` installs all three. The
# stand-ins are installed because libtessel-duvu.so needs libtessel.so and
# libplinth.so by name both to link a program against it and to run one.
# The real closed libraries replace them without relinking: either put them
# first on the library path (LD_LIBRARY_PATH=/opt/tessel/lib), or install
# only `runtime` and `development` and put the real libraries into the same
# lib directory under the same names. The CMake package names those two files
# (as the imported targets tessel-duvu::tessel and tessel-duvu::plinth, which
# consumers never link themselves), so they must be present there either way.
include(CMakePackageConfigHelpers)

set(TESSEL_DUVU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessel-duvu)

include(${CMAKE_CURRENT_LIST_DIR}/RunPaths.cmake)

install(TARGETS tessel-duvu EXPORT tessel-duvu-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)

# libtessel-duvu.so needs the converter and logging libraries: in the build
# tree it finds the stand-ins in standins/, an installed copy looks beside
# itself once the library path had its say. The host finds the library.
tessel_duvu_run_paths(tessel-duvu
  BUILD_TREE "$ORIGIN/standins" INSTALLED "$ORIGIN"
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
tessel_duvu_run_paths(tessel-convert
  BUILD_TREE "$ORIGIN/..:$ORIGIN/../standins" INSTALLED "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/tessel-duvu/tessel-duvu.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel-duvu COMPONENT development)

# The product links the stand-ins privately; a shared library's private
# shared dependencies still travel with its exported target (for the
# linker's -rpath-link), so they join the export set.
if(TARGET tessel AND TARGET plinth)
  install(TARGETS tessel plinth EXPORT tessel-duvu-targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins)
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

# pkg-config: paths relative to the pkg-config file, so the prefix may move.
file(RELATIVE_PATH TESSEL_DUVU_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TESSEL_DUVU_PC_TO_PREFIX "${TESSEL_DUVU_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessel-duvu.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvu.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessel-duvu.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
