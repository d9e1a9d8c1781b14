# Run by cpack -G DEB once the packages are made (CPACK_POST_BUILD_SCRIPTS):
# writes what CPack has no setting for into each package's control files.
#  - Multi-Arch: same for the packages in CPACK_TESSEL_DUVU_MULTIARCH_SAME
#    and their -dbgsym packages, so the packages of two architectures
#    install side by side;
#  - no maintainer scripts of CPack's own: it writes a postinst and postrm
#    calling ldconfig for every package holding a library, where the
#    packages' triggers file asks dpkg to run it once, after all packages.
# The files the packages install stay as they are (their md5sums too).
find_program(DPKG_DEB dpkg-deb REQUIRED)
file(GLOB packages ${CPACK_TOPLEVEL_DIRECTORY}/*.deb ${CPACK_TOPLEVEL_DIRECTORY}/*.ddeb)
foreach(package IN LISTS packages)
  set(root ${CPACK_TOPLEVEL_DIRECTORY}/finish)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND ${DPKG_DEB} -R ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)
  file(STRINGS ${root}/DEBIAN/control name REGEX "^Package: ")
  string(REGEX REPLACE "^Package: ([^ ]+)(-dbgsym)?$" "\\1" name "${name}")
  string(REGEX REPLACE "-dbgsym$" "" name "${name}")
  if(name IN_LIST CPACK_TESSEL_DUVU_MULTIARCH_SAME)
    file(READ ${root}/DEBIAN/control control)
    string(STRIP "${control}" control)
    file(WRITE ${root}/DEBIAN/control "${control}\nMulti-Arch: same\n")
  endif()
  foreach(script postinst postrm)
    if(EXISTS ${root}/DEBIAN/${script})
      file(READ ${root}/DEBIAN/${script} text)
      if(text MATCHES "ldconfig")
        file(REMOVE ${root}/DEBIAN/${script})
      endif()
    endif()
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz -b ${root} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
