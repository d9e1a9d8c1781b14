# Driven by CTest: installs BUILD_DIR into WORK_DIR/prefix (a plain install
# holds no stand-in; the standins component is then added), then builds and
# runs consumer.c against that prefix through the CMake package, the C
# example through pkg-config as the README has it, and the installed Python
# package, each with no library path;
# then checks that a runtime-only install runs once the converter's and the
# logging service's libraries are put beside it.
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
# (The link stubs of the development files, lib/tessel-duvu/link, share the
# names but are no stand-ins: they hold no stand-in's mark and only abort.)
file(GLOB_RECURSE standins_installed ${prefix}/libtessel.so* ${prefix}/libplinth.so*)
file(GLOB_RECURSE link_stubs ${prefix}/*/tessel-duvu/link/*.so)
list(REMOVE_ITEM standins_installed ${link_stubs})
if(standins_installed)
  message(FATAL_ERROR "a plain install holds stand-ins: ${standins_installed}")
endif()
list(LENGTH link_stubs stub_count)
if(NOT stub_count EQUAL 2)
  message(FATAL_ERROR "a plain install holds not the two link stubs but: ${link_stubs}")
endif()
foreach(stub IN LISTS link_stubs)
  file(STRINGS ${stub} marks REGEX "tessel_duvu_standin|stand-in")
  if(marks)
    message(FATAL_ERROR "the link stub ${stub} is a stand-in (${marks})")
  endif()
endforeach()

set(libdir "")
foreach(candidate lib lib64)
  if(EXISTS ${prefix}/${candidate}/libtessel-duvu.so)
    set(libdir ${prefix}/${candidate})
  endif()
endforeach()
if(NOT libdir)
  message(FATAL_ERROR "no libtessel-duvu.so under ${prefix}")
endif()
set(python_package lib/python3/site-packages/tessel_duvu)
set(python_files "")
if(PYTHON_PACKAGE)
  set(python_files ${python_package}/__init__.py ${python_package}/_location.py ${python_package}/py.typed)
endif()
foreach(file
    include/tessel-duvu/tessel-duvu.h
    include/tessel-duvu/version.h
    bin/tessel-convert
    share/tessel-duvu/node/package.json
    share/tessel-duvu/node/lib/index.js
    share/man/man1/tessel-convert.1
    share/bash-completion/completions/tessel-convert
    share/zsh/site-functions/_tessel-convert
    ${python_files})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file
    libtessel-duvu.so.0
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
file(GLOB package_files ${libdir}/cmake/tessel-duvu/*.cmake ${libdir}/pkgconfig/tessel-duvu.pc
  ${prefix}/${python_package}/_location.py)  # no match without the Python package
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

# The exported targets name no stand-in: find_package works with the real
# converter alone.
file(READ ${libdir}/cmake/tessel-duvu/tessel-duvuTargets.cmake targets_text)
if(targets_text MATCHES "libtessel\\.so|libplinth\\.so|tessel-duvu::(tessel|plinth)[^-]")
  message(FATAL_ERROR "the exported targets name the stand-ins")
endif()

# The consumers below run with the stand-ins, asked for by their component.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component standins ${config_args})
foreach(file libtessel.so libplinth.so)
  if(NOT EXISTS ${libdir}/${file})
    message(FATAL_ERROR "the standins component did not install ${libdir}/${file}")
  endif()
endforeach()

set(run_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PLINTH_LOG_LEVEL=0)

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

if(NOT TOOLCHAIN_FILE)
  # 3. The README's commands for pkg-config and Python, as written there.
  file(MAKE_DIRECTORY ${WORK_DIR}/readme)
  if(PYTHON_PACKAGE)
    set(readme_python 1)
  else()
    set(readme_python 0)
  endif()
  run(${run_env} TESSEL_DUVU_TEST_PYTHON=${readme_python}
      sh ${SOURCE_DIR}/readme-consumers.sh ${prefix} ${WORK_DIR}/readme)
  if(NOT run_output MATCHES "converted README.md into README.copy")
    message(FATAL_ERROR "the README's pkg-config consumer said: ${run_output}")
  endif()
else()
  # 3. A cross build (i386) cannot run the README's native cc and python3:
  # the same pkg-config consumer, built for the build's target instead. The
  # installed library finds the converter and logging libraries beside
  # itself, so linking needs only pkg-config's flags and the run path.
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs tessel-duvu)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(pc_consumer ${WORK_DIR}/pkg-config-consumer)
  run(${C_COMPILER} ${c_flags} -std=c11 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/consumer.c ${flags}
      -Wl,-rpath,${libdir} -o ${pc_consumer})
  run(${run_env} ${pc_consumer})
  if(NOT run_output MATCHES "consumer: ok")
    message(FATAL_ERROR "the pkg-config consumer said: ${run_output}")
  endif()
endif()
if(NOT TOOLCHAIN_FILE AND PYTHON_PACKAGE AND NOT run_output MATCHES "${libdir}/libtessel-duvu.so.0 0")
  message(FATAL_ERROR "the installed Python package did not load the installed library: ${run_output}")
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

# 5. A runtime-only install: its host shows its help without the
# converter's and the logging service's libraries, and a conversion then
# fails, naming the one missing; with them beside the library (our stand-ins
# play the real ones here) it converts.
set(runtime_prefix ${WORK_DIR}/runtime-only)
foreach(component library runtime)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${runtime_prefix} --component ${component} ${config_args})
endforeach()
set(runtime_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PLINTH_LOG_LEVEL=0)
run(${runtime_env} ${runtime_prefix}/bin/tessel-convert --help)
set(runtime_convert ${runtime_env} ${runtime_prefix}/bin/tessel-convert convert ${WORK_DIR}/in.bin
    ${WORK_DIR}/runtime-only.bin)
execute_process(COMMAND ${runtime_convert} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "libtessel.so|libplinth.so")
  message(FATAL_ERROR "a runtime-only install converted without the converter's libraries (${status}): ${err}")
endif()
string(REPLACE "${prefix}" "${runtime_prefix}" runtime_libdir "${libdir}")
file(COPY ${libdir}/libtessel.so ${libdir}/libplinth.so DESTINATION ${runtime_libdir})
run(${runtime_convert})

# 6. Without the stand-ins, the library takes the converter the loader path
# names: a libtessel.so by that name elsewhere, that is not our stand-in.
set(plain_prefix ${WORK_DIR}/without-standins)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${plain_prefix} ${config_args})
set(elsewhere ${WORK_DIR}/elsewhere)
file(COPY $ENV{TESSEL_DUVU_OTHER_CONVERTER} ${libdir}/libplinth.so DESTINATION ${elsewhere})
set(elsewhere_env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${elsewhere} PLINTH_LOG_LEVEL=0)
run(${elsewhere_env} ${plain_prefix}/bin/tessel-convert --version)
if(NOT run_output MATCHES "\nconverter: ${elsewhere}/libtessel.so\n" OR NOT run_output MATCHES "\nlibrary: ${plain_prefix}/")
  message(FATAL_ERROR "the installed library did not take the converter on the loader path:\n${run_output}")
endif()
run(${elsewhere_env} ${plain_prefix}/bin/tessel-convert convert ${WORK_DIR}/in.bin ${WORK_DIR}/elsewhere.bin)
file(READ ${WORK_DIR}/elsewhere.bin output)
if(NOT input STREQUAL output)
  message(FATAL_ERROR "the converter on the loader path did not convert the file")
endif()
if(NOT TOOLCHAIN_FILE AND PYTHON_PACKAGE)
  run(${elsewhere_env} PYTHONPATH=${plain_prefix}/lib/python3/site-packages python3 -c
      "import tessel_duvu\nc = tessel_duvu.converter()\nprint(c.tessel.path, c.is_standin)")
  if(NOT run_output STREQUAL "${elsewhere}/libtessel.so False\n")
    message(FATAL_ERROR "the installed Python package did not take the converter on the loader path: ${run_output}")
  endif()
endif()

message(STATUS "installed into ${prefix}; the consumers, the Python package and the installed host ran; "
               "without the stand-ins, the converter on the loader path was taken")
