# Windows builds with MinGW-w64 (cmake/x86_64-w64-mingw32.cmake,
# cmake/i686-w64-mingw32.cmake): the DLLs under the names Windows hosts look
# up, their exports from .def files, the import libraries for MinGW and MSVC
# linkers, the C and C++ runtime, and what an installation holds.
#
# Every program and DLL is written to bin/, side by side: the application's
# own folder is where Windows looks for a DLL first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# The GCC runtime. On x64 it is linked into each DLL and program, so
# tessel-duvu.dll needs nothing beside it but the converter and the logging
# service. On x86, GCC unwinds with DWARF-2 tables that each copy of a static
# runtime registers on its own: an exception thrown in one DLL could then not
# unwind through the frames of another, and ends the process. So there every
# module shares the runtime DLLs, which are shipped beside the library.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_tessel_duvu_static_runtime ON)
else()
  set(_tessel_duvu_static_runtime OFF)
endif()
option(TESSEL_DUVU_STATIC_RUNTIME "Link the GCC runtime into each Windows module" ${_tessel_duvu_static_runtime})

set(TESSEL_DUVU_RUNTIME_DLLS "")
if(TESSEL_DUVU_STATIC_RUNTIME)
  add_link_options(-static)
else()
  foreach(dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      list(APPEND TESSEL_DUVU_RUNTIME_DLLS ${path})
    endif()
  endforeach()
  if(NOT TESSEL_DUVU_RUNTIME_DLLS MATCHES "libstdc\\+\\+-6.dll")
    message(FATAL_ERROR "the GCC runtime DLLs of ${CMAKE_CXX_COMPILER} were not found")
  endif()
  file(COPY ${TESSEL_DUVU_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()

# A DLL named <target>.dll that exports what `def` lists and nothing else;
# its MinGW import library is lib<target>.dll.a.
function(tessel_duvu_windows_dll target def)
  target_sources(${target} PRIVATE ${def})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    IMPORT_PREFIX "lib"
    LINK_DEPENDS ${def})
  # Nothing of the static libraries linked in (jansson, Boost.Thread) is
  # exported with it.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()

# The import library for MSVC linkers, <target>.lib beside the MinGW one,
# made from the same .def file.
function(tessel_duvu_msvc_import_library target def)
  # (Made in its folder: dlltool names its internal symbols after the path.)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname $<TARGET_FILE_NAME:${target}>
            --output-lib ${target}.lib
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
    COMMENT "Import library ${target}.lib for MSVC linkers"
    VERBATIM)
endfunction()
