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
function(tessel_duvu_run_paths target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BUILD_TREE;INSTALLED;DESTINATION;COMPONENT" "")
  string(LENGTH "${arg_BUILD_TREE}" build_length)
  string(LENGTH "${arg_INSTALLED}" installed_length)
  if(installed_length GREATER build_length)
    message(FATAL_ERROR "${target}: installed run path '${arg_INSTALLED}' is longer than '${arg_BUILD_TREE}'")
  endif()
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${arg_BUILD_TREE}")
  install(CODE "
    file(RPATH_CHANGE
      FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\"
      OLD_RPATH \"${arg_BUILD_TREE}\"
      NEW_RPATH \"${arg_INSTALLED}\")"
    COMPONENT ${arg_COMPONENT})
endfunction()
