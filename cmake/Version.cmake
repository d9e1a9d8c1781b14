# The project's one version number, project(VERSION), and where it goes:
#   the header          include/tessel-duvu/version.h (configured here)
#   the soname          libtessel-duvu.so.MAJOR -> libtessel-duvu.so.MAJOR.MINOR.PATCH
#   pkg-config, CMake   tessel-duvu.pc, tessel-duvuConfigVersion.cmake (cmake/Install.cmake)
#   the tool            tessel-convert --version, its manual page (dated the
#                       day of the build, or of SOURCE_DATE_EPOCH where set)
#   the packages        Debian, tar.gz (cmake/Packaging.cmake); the Python, Node.js and .NET
#                       packages carry it in their own files, which the test
#                       `versions_agree` (tests/release/) holds to this one.
set(TESSEL_DUVU_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
  ${TESSEL_DUVU_GENERATED_INCLUDE_DIR}/tessel-duvu/version.h @ONLY)

# The ABI's version: the soname changes with the major version only.
set(TESSEL_DUVU_SOVERSION ${PROJECT_VERSION_MAJOR})

# The day of the build (UTC), or the day SOURCE_DATE_EPOCH names, so that a
# release's files come out the same when built again.
string(TIMESTAMP TESSEL_DUVU_BUILD_DATE "%Y-%m-%d" UTC)
