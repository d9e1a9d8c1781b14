# A unittest module run as one test per test class, named PREFIX.Class, so
# that ctest runs a long module's classes side by side with the rest of the
# suite instead of one after another at its end. The classes are read from
# the module when CMake configures (cmake/python-test-classes.py), and the
# module's file is a configure dependency: a class added or removed is seen
# by the next build.
#
#   tessel_duvu_python_test_classes(PREFIX MODULE
#     DIRECTORY dir          # where the module is, and the tests' working folder
#     PYTHONPATH dir...      # what the module imports besides its own folder
#     ENVIRONMENT var=value... TIMEOUT seconds)
set(TESSEL_DUVU_PYTHON_TEST_CLASSES ${CMAKE_CURRENT_LIST_DIR}/python-test-classes.py)
function(tessel_duvu_python_test_classes prefix module)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DIRECTORY;TIMEOUT" "PYTHONPATH;ENVIRONMENT")
  list(JOIN arg_PYTHONPATH ":" pythonpath)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 "PYTHONPATH=${arg_DIRECTORY}:${pythonpath}"
      ${Python3_EXECUTABLE} ${TESSEL_DUVU_PYTHON_TEST_CLASSES} ${module}
    WORKING_DIRECTORY ${arg_DIRECTORY}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE classes
    ERROR_VARIABLE errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot list the test classes of ${arg_DIRECTORY}/${module}.py:\n${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_DIRECTORY}/${module}.py)
  string(REPLACE "\n" ";" classes "${classes}")
  foreach(class IN LISTS classes)
    add_test(NAME ${prefix}.${class}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v ${module}.${class}
      WORKING_DIRECTORY ${arg_DIRECTORY})
    set_tests_properties(${prefix}.${class} PROPERTIES
      ENVIRONMENT "${arg_ENVIRONMENT};PYTHONDONTWRITEBYTECODE=1;PYTHONPATH=${pythonpath}"
      TIMEOUT ${arg_TIMEOUT})
  endforeach()
endfunction()
