# Installation on Windows: what an application ships and links with.
#
#   bin/tessel-duvu.dll           the library
#   bin/<GCC runtime DLLs>        x86 only: libgcc_s_dw2-1.dll, libstdc++-6.dll,
#                                 libwinpthread-1.dll (see cmake/Windows.cmake)
#   lib/libtessel-duvu.dll.a      import library for MinGW linkers
#   lib/tessel-duvu.lib           import library for MSVC linkers
#   lib/tessel-duvu.def           the six exports the import libraries name
#   include/tessel-duvu/tessel-duvu.h, version.h
#   bin/tessel.dll, plinth.dll    component `standins`, only when asked for:
#                                 our stand-ins for the closed converter and
#                                 logging service
#   bin/tessel-convert.exe        the command-line host
install(TARGETS tessel-duvu
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES $<TARGET_LINKER_FILE_DIR:tessel-duvu>/tessel-duvu.lib
  ${PROJECT_SOURCE_DIR}/cmake/tessel-duvu.def
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/tessel-duvu/tessel-duvu.h
  ${TESSEL_DUVU_GENERATED_INCLUDE_DIR}/tessel-duvu/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel-duvu COMPONENT development)
if(TESSEL_DUVU_RUNTIME_DLLS)
  install(FILES ${TESSEL_DUVU_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()
install(TARGETS tessel plinth RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT standins EXCLUDE_FROM_ALL)
# (tools/CMakeLists.txt installs the tool.)
