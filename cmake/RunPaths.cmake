# Run paths of the installed binaries, without an empty element.
#
# CMake links an installed target in the build tree with a run path that ends
# in an empty element (room it keeps to rewrite the path at install time),
# and an empty element names the working directory: a copy of the binary
# would load libtessel.so from wherever its host runs. So each such target is
# linked with the exact build-tree path, and the install rewrites that one
# element in place (the installed path is never longer).
#
#   tessel_duvu_run_paths(<target> BUILD_TREE <path> INSTALLED <path> DESTINATION <dir> COMPONENT <name>)
#
# Call it after the target's install(TARGETS ...).
# With TESSEL_DUVU_INSTALL_RUN_PATHS off (packages for a system's own library
# folders, where the loader finds everything), the installed binaries have none.
option(TESSEL_DUVU_INSTALL_RUN_PATHS "Installed binaries find their libraries by run paths ($ORIGIN)" ON)
function(tessel_duvu_run_paths target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BUILD_TREE;INSTALLED;DESTINATION;COMPONENT" "")
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${arg_BUILD_TREE}")
  if(NOT TESSEL_DUVU_INSTALL_RUN_PATHS)
    install(CODE "
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\")"
      COMPONENT ${arg_COMPONENT})
    return()
  endif()
  string(LENGTH "${arg_BUILD_TREE}" build_length)
  string(LENGTH "${arg_INSTALLED}" installed_length)
  if(installed_length GREATER build_length)
    message(FATAL_ERROR "${target}: installed run path '${arg_INSTALLED}' is longer than '${arg_BUILD_TREE}'")
  endif()
  install(CODE "
    file(RPATH_CHANGE
      FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\"
      OLD_RPATH \"${arg_BUILD_TREE}\"
      NEW_RPATH \"${arg_INSTALLED}\")"
    COMPONENT ${arg_COMPONENT})
endfunction()
