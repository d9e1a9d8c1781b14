# Fails when a RUNPATH or RPATH of an ELF file has an empty element (a leading,
# trailing or doubled ':'), which the loader takes as the working directory.
#
#   cmake -DFILE_LIST=<file naming one binary per line> -P CheckRunPaths.cmake
# or, after include(), check_run_paths(<file>...).
find_program(READELF readelf REQUIRED)

function(check_run_paths)
  set(checked 0)
  foreach(file IN LISTS ARGN)
    execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "readelf cannot read ${file}")
    endif()
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^.*\\[(.*)\\]$" "\\1" path "${entry}")
      if(path STREQUAL "" OR path MATCHES "^:|::|:$")
        message(FATAL_ERROR "${file} has an empty run-path element: '${path}'")
      endif()
      message(STATUS "${file}: ${path}")
    endforeach()
    math(EXPR checked "${checked} + 1")
  endforeach()
  if(checked EQUAL 0)
    message(FATAL_ERROR "no binaries to check")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED FILE_LIST)
  file(STRINGS ${FILE_LIST} files)
  check_run_paths(${files})
endif()
