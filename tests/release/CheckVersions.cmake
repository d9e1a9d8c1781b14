# Fails naming each place whose version differs from VERSION, the project's.
cmake_minimum_required(VERSION 3.20)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(differ "")
function(expect what found)
  if(NOT found STREQUAL VERSION)
    set(differ "${differ}\n  ${what}: '${found}'" PARENT_SCOPE)
  endif()
endfunction()
function(output_of variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${line}\n${out}\n${err}")
  endif()
  set(${variable} "${out}" PARENT_SCOPE)
endfunction()
function(first_match variable regex file)
  file(READ ${file} text)
  string(REGEX MATCH "${regex}" ignored "${text}")
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The header (through the main header, which includes version.h).
output_of(header ${HEADER_PROBE})
string(REGEX REPLACE " .*" "" header_version "${header}")
expect("the header's TESSEL_DUVU_VERSION_STRING" "${header_version}")

# The library's file and soname.
get_filename_component(library_name ${LIBRARY} NAME)
string(REPLACE "libtessel-duvu.so." "" file_version "${library_name}")
expect("the library's file name (${library_name})" "${file_version}")
output_of(dynamic readelf -d ${LIBRARY})
string(REGEX MATCH "\\(SONAME\\)[^\n]*\\[([^]\n]*)\\]" ignored "${dynamic}")
if(NOT CMAKE_MATCH_1 STREQUAL "libtessel-duvu.so.${major}")
  set(differ "${differ}\n  the soname: '${CMAKE_MATCH_1}', not libtessel-duvu.so.${major}")
endif()

# pkg-config and the CMake package.
first_match(pc_version "\nVersion: ([^\n]*)" ${BUILD_DIR}/tessel-duvu.pc)
expect("tessel-duvu.pc" "${pc_version}")
first_match(config_version "set\\(PACKAGE_VERSION \"([^\"]*)\"\\)" ${BUILD_DIR}/tessel-duvuConfigVersion.cmake)
expect("tessel-duvuConfigVersion.cmake" "${config_version}")

# The tool.
output_of(tool ${TOOL} --version)
string(REGEX MATCH "^tessel-convert ([^\n]*)" ignored "${tool}")
expect("tessel-convert --version" "${CMAKE_MATCH_1}")

# Python: __version__, and the runtime name it looks the library up by.
output_of(python ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1
  ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/python_version.py ${SOURCE_DIR}/python)
string(REPLACE " " ";" python "${python}")
list(GET python 0 python_version)
expect("tessel_duvu.__version__" "${python_version}")
list(GET python 1 python_soname)
if(NOT python_soname STREQUAL "libtessel-duvu.so.${major}")
  set(differ "${differ}\n  tessel_duvu.LIBRARY_SONAME: '${python_soname}'")
endif()

# Node.js: the package and the platform and stand-in packages made from it.
foreach(package bindings/node/package.json)
  file(READ ${SOURCE_DIR}/${package} json)
  string(JSON node_version GET "${json}" version)
  expect(${package} "${node_version}")
endforeach()

# .NET: the SDK project's <Version>, and the assembly Mono builds.
first_match(csproj_version "<Version>([^<]*)</Version>" ${SOURCE_DIR}/bindings/dotnet/src/TesselDuvu.csproj)
expect("TesselDuvu.csproj <Version>" "${csproj_version}")
if(ASSEMBLY_PROBE)
  output_of(assembly ${ASSEMBLY_PROBE})
  if(NOT assembly STREQUAL "${VERSION}.0 ${VERSION}")
    set(differ "${differ}\n  TesselDuvu.dll (assembly and informational version): '${assembly}'")
  endif()
endif()

# The change log's newest release.
first_match(changelog_version "\n## \\[([0-9][^]]*)\\]" ${SOURCE_DIR}/CHANGELOG.md)
expect("CHANGELOG.md's newest release" "${changelog_version}")

if(differ)
  message(FATAL_ERROR "versions differ from the project's ${VERSION}:${differ}")
endif()
message(STATUS "every version is ${VERSION}")
