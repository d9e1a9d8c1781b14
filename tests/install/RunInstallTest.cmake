# Driven by CTest: installs BUILD_DIR into WORK_DIR/prefix, then builds and
# runs consumer.c against that prefix through the CMake package and through
# pkg-config.
cmake_minimum_required(VERSION 3.20)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${line}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# 1. Install.
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

set(libdir "")
foreach(candidate lib lib64)
  if(EXISTS ${prefix}/${candidate}/libtessel-duvu.so)
    set(libdir ${prefix}/${candidate})
  endif()
endforeach()
if(NOT libdir)
  message(FATAL_ERROR "no libtessel-duvu.so under ${prefix}")
endif()
foreach(file
    include/tessel-duvu/tessel-duvu.h
    bin/tessel-convert)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file
    libtessel.so libplinth.so
    pkgconfig/tessel-duvu.pc
    cmake/tessel-duvu/tessel-duvuConfig.cmake
    cmake/tessel-duvu/tessel-duvuConfigVersion.cmake
    cmake/tessel-duvu/tessel-duvuTargets.cmake)
  if(NOT EXISTS ${libdir}/${file})
    message(FATAL_ERROR "not installed: ${libdir}/${file}")
  endif()
endforeach()

# No installed binary has an empty run-path element.
include(${SOURCE_DIR}/../CheckRunPaths.cmake)
file(GLOB installed_binaries ${prefix}/bin/* ${libdir}/*.so*)
check_run_paths(${installed_binaries})

# The installed package names nothing of the source or build tree.
file(GLOB package_files ${libdir}/cmake/tessel-duvu/*.cmake ${libdir}/pkgconfig/tessel-duvu.pc)
get_filename_component(source_root ${SOURCE_DIR}/../.. ABSOLUTE)
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  foreach(tree ${source_root} ${BUILD_DIR})
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} names ${tree}")
    endif()
  endforeach()
endforeach()

set(run_env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} PLINTH_LOG_LEVEL=0)

# The consumers are built for the same target as the build (-m32 for i386).
set(toolchain_args "")
if(TOOLCHAIN_FILE)
  set(toolchain_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")

# 2. Through find_package.
set(project_build ${WORK_DIR}/cmake-consumer)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/project -B ${project_build} -G ${GENERATOR} ${toolchain_args}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${project_build})
file(GLOB_RECURSE cmake_consumer LIST_DIRECTORIES false ${project_build}/consumer ${project_build}/*/consumer)
list(GET cmake_consumer 0 cmake_consumer)
run(${run_env} ${cmake_consumer})
if(NOT run_output MATCHES "consumer: ok")
  message(FATAL_ERROR "the find_package consumer said: ${run_output}")
endif()

# 3. Through pkg-config; the installed library finds the converter and
# logging libraries beside itself, so linking needs only pkg-config's flags.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs tessel-duvu)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(pc_consumer ${WORK_DIR}/pkg-config-consumer)
run(${C_COMPILER} ${c_flags} -std=c11 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/consumer.c ${flags} -o ${pc_consumer})
run(${run_env} ${pc_consumer})
if(NOT run_output MATCHES "consumer: ok")
  message(FATAL_ERROR "the pkg-config consumer said: ${run_output}")
endif()

# 4. The installed host runs from the prefix with no library path at all.
file(WRITE ${WORK_DIR}/in.bin "installed tessel-convert copies this file\n")
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PLINTH_LOG_LEVEL=0
    ${prefix}/bin/tessel-convert convert ${WORK_DIR}/in.bin ${WORK_DIR}/out.bin)
file(READ ${WORK_DIR}/in.bin input)
file(READ ${WORK_DIR}/out.bin output)
if(NOT input STREQUAL output)
  message(FATAL_ERROR "the installed tessel-convert did not copy the file")
endif()

message(STATUS "installed into ${prefix}; both consumers and the installed host ran")
