# Debian packages of the install components, made by CPack (cpack -G DEB in
# a build configured with -DTESSEL_DUVU_DEBIAN_PACKAGES=ON and the prefix
# /usr; scripts/release.sh does both). Split as Debian splits a library:
#
#   libtessel-duvu0        component library       libtessel-duvu.so.0
#   libtessel-duvu-dev     component development   header, development link, CMake and pkg-config files
#   tessel-duvu-tools      component runtime       tessel-convert, its manual page and completions
#   tessel-duvu-standins   component standins      the stand-ins, for tests: they copy bytes, convert nothing
#
# libtessel-duvu0, libtessel-duvu-dev and tessel-duvu-standins are Multi-Arch: same (the packages
# of two architectures install side by side: what they hold outside the
# architecture's library folder is the same for both). Each package with
# binaries has a -dbgsym package (.ddeb) holding their debugging
# information, found by build id; the binaries of the packages are stripped.
#
# Dependencies on the system's libraries (jansson, Boost.Thread, the C++
# runtime) come from dpkg-shlibdeps. The converter and the logging service
# are not Debian packages: libtessel-duvu0 needs them by name and states no
# package for them.
option(TESSEL_DUVU_DEBIAN_PACKAGES "Install the per-package Debian files (copyright, changelog) for cpack -G DEB" OFF)

set(TESSEL_DUVU_DEB_PACKAGES
  library libtessel-duvu0
  development libtessel-duvu-dev
  runtime tessel-duvu-tools
  standins tessel-duvu-standins)

if(TESSEL_DUVU_DEBIAN_PACKAGES)
  # Each package's /usr/share/doc/<package>/{copyright,changelog.gz}.
  set(doc_dir ${PROJECT_BINARY_DIR}/debian-doc)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(MAKE_DIRECTORY ${doc_dir})
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence_paragraphs "${licence}")
  string(REGEX REPLACE "\n([^\n])" "\n \\1" licence_indented "${licence_paragraphs}")
  file(WRITE ${doc_dir}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: tessel-duvu\n\n"
    "Files: *\nCopyright: 2026 tessel-duvu developers\nLicense: MIT\n ${licence_indented}\n")
  list(LENGTH TESSEL_DUVU_DEB_PACKAGES count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 2)
    math(EXPR name_index "${index} + 1")
    list(GET TESSEL_DUVU_DEB_PACKAGES ${index} component)
    list(GET TESSEL_DUVU_DEB_PACKAGES ${name_index} package)
    file(WRITE ${doc_dir}/${package}.changelog
      "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
      "  * Release ${PROJECT_VERSION}; see CHANGELOG.md of the sources.\n\n"
      " -- tessel-duvu developers <tessel-duvu@example.invalid>  ${changelog_date}\n")
    execute_process(COMMAND gzip -9nf ${doc_dir}/${package}.changelog COMMAND_ERROR_IS_FATAL ANY)
    set(only_when_asked "")
    if(component STREQUAL "standins")
      set(only_when_asked EXCLUDE_FROM_ALL)
    endif()
    install(FILES ${doc_dir}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
      COMPONENT ${component} ${only_when_asked})
    install(FILES ${doc_dir}/${package}.changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
      RENAME changelog.gz COMPONENT ${component} ${only_when_asked})
    # Where lintian's view of a package is known wrong, the reason.
    set(overrides ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides)
    if(EXISTS ${overrides})
      install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${package} COMPONENT ${component} ${only_when_asked})
    endif()
  endforeach()
endif()

if(TESSEL_DUVU_DEBIAN_PACKAGES)
  # Debian's manual pages are compressed: the tool's, installed by
  # tools/CMakeLists.txt before this rule runs, is compressed in place.
  install(CODE "
    set(page \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/tessel-convert.1\")
    if(EXISTS \"\${page}\")
      execute_process(COMMAND gzip -9nf \"\${page}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()"
    COMPONENT runtime)
endif()

set(CPACK_PACKAGE_NAME tessel-duvu)
set(CPACK_PACKAGE_VENDOR "tessel-duvu developers")
set(CPACK_PACKAGE_CONTACT "tessel-duvu developers <tessel-duvu@example.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Stripped as the -dbgsym packages are split off (CPack strips the files
# that are not, after copying out their debugging information).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_COMPONENTS_ALL library development runtime standins)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The architecture built for (i386 with cmake/i386-linux-gnu.cmake), not the
# build machine's.
set(TESSEL_DUVU_DEB_ARCH "")
if(CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE TESSEL_DUVU_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(TESSEL_DUVU_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TESSEL_DUVU_DEB_ARCH})
endif()
# The stand-ins let dpkg-shlibdeps read libtessel-duvu.so's needs; they
# belong to no installed package, so they add no dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/standins ${PROJECT_BINARY_DIR})
# Multi-Arch and the maintainer scripts: cmake/debian/Finish.cmake.
set(CPACK_TESSEL_DUVU_MULTIARCH_SAME libtessel-duvu0 libtessel-duvu-dev tessel-duvu-standins)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/Finish.cmake)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtessel-duvu0)
# A shlibs file for libtessel-duvu.so.0 asking for this version or later, a
# symbols file naming the version that brought each export
# (cmake/debian/symbols, checked against the library as it is built), and
# the loader's cache refreshed by a trigger where a package holds libraries.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/debian-triggers/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian-triggers/triggers ${CMAKE_CURRENT_LIST_DIR}/debian/symbols)
if(TESSEL_DUVU_DEBIAN_PACKAGES)
  # dpkg-gensymbols -c4: the build fails when the library exports a symbol
  # the file does not list, or lacks one it lists.
  find_program(TESSEL_DUVU_DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
  add_custom_command(TARGET tessel-duvu POST_BUILD
    COMMAND ${TESSEL_DUVU_DPKG_GENSYMBOLS} -c4 -q -plibtessel-duvu0 -v${PROJECT_VERSION}
      $<$<BOOL:${TESSEL_DUVU_DEB_ARCH}>:-a${TESSEL_DUVU_DEB_ARCH}>
      -e$<TARGET_FILE:tessel-duvu> -I${CMAKE_CURRENT_LIST_DIR}/debian/symbols
      -O${PROJECT_BINARY_DIR}/debian-symbols
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Checking libtessel-duvu.so's exports against cmake/debian/symbols"
    VERBATIM)
endif()
set(CPACK_DEBIAN_STANDINS_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-triggers/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "flat C interface to the tessel media converter
libtessel-duvu drives the tessel media converter (libtessel.so) and the
plinth logging service (libplinth.so) through six C functions: convert a
file with progress, unite two files, and two pass-through calls. The
converter and the logging service are installed on their own.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtessel-duvu-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtessel-duvu0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "flat C interface to the tessel media converter - development files
The header tessel-duvu/tessel-duvu.h, the development link, the CMake
package (find_package(tessel-duvu)) and the pkg-config file.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tessel-duvu-tools)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libtessel-duvu0 (= ${PROJECT_VERSION})")
# The tool runs with a converter installed on its own; the stand-ins serve.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS tessel-duvu-standins)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "command-line host of libtessel-duvu
tessel-convert converts a file with live progress and unites two files
through libtessel-duvu; --version names the converter it runs with.")
set(CPACK_DEBIAN_STANDINS_PACKAGE_NAME tessel-duvu-standins)
set(CPACK_DEBIAN_STANDINS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_STANDINS_DESCRIPTION "stand-in converter and logging service for tests of tessel-duvu
For tests: libtessel.so copies bytes and converts nothing;
libplinth.so prints to standard error. Both carry a mark
(tessel_duvu_standin_tessel, tessel_duvu_standin_plinth) by which
tessel-convert --version and the bindings say they are stand-ins.")

include(CPack)
