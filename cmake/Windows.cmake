# Windows builds with MinGW-w64 (cmake/x86_64-w64-mingw32.cmake,
# cmake/i686-w64-mingw32.cmake): the DLLs under the names Windows hosts look
# up, their exports from .def files, the import libraries for MinGW and MSVC
# linkers, the C and C++ runtime, the version resources and the tool's
# manifest, and what an installation holds.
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

# A build id in every module (a CodeView record of the debug directory), by
# which its split debugging file (.debug, scripts/release.sh) is matched.
add_link_options(-Wl,--build-id)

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
# made from the same .def file by LLVM's dlltool: its members are short
# import objects, which link with /SAFESEH on x86 (binutils' dlltool writes
# whole objects that carry no SafeSEH mark, and lld-link and link.exe refuse
# them there).
find_program(TESSEL_DUVU_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14 REQUIRED)
function(tessel_duvu_msvc_import_library target def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine i386:x86-64)
  else()
    set(machine i386)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TESSEL_DUVU_LLVM_DLLTOOL} -m ${machine} -d ${def} -D $<TARGET_FILE_NAME:${target}>
            -l ${target}.lib
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
    COMMENT "Import library ${target}.lib for MSVC linkers"
    VERBATIM)
endfunction()

# Version resources (cmake/windows/version.rc.in) in the DLLs and the tool,
# and the tool's manifest: added once every directory has made its targets.
enable_language(RC)
function(tessel_duvu_version_resource target type description)
  set(TESSEL_DUVU_RC_NAME ${target})
  set(TESSEL_DUVU_RC_FILE ${target}.dll)
  set(TESSEL_DUVU_RC_TYPE ${type})
  set(TESSEL_DUVU_RC_DESCRIPTION "${description}")
  set(TESSEL_DUVU_RC_MORE "")
  if(type STREQUAL "VFT_APP")
    set(TESSEL_DUVU_RC_FILE ${target}.exe)
    set(manifest ${PROJECT_BINARY_DIR}/resources/${target}.exe.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/${target}.exe.manifest ${manifest} @ONLY)
    # 1: the process's manifest (RT_MANIFEST, 24).
    set(TESSEL_DUVU_RC_MORE "1 24 \"${manifest}\"")
  endif()
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
function(tessel_duvu_version_resources)
  tessel_duvu_version_resource(tessel-duvu VFT_DLL "tessel-duvu: flat C interface to the tessel media converter")
  tessel_duvu_version_resource(tessel VFT_DLL "tessel-duvu stand-in converter: copies bytes, converts nothing")
  tessel_duvu_version_resource(plinth VFT_DLL "tessel-duvu stand-in logging service")
  tessel_duvu_version_resource(tessel-convert VFT_APP "tessel-convert: converts and unites media files with tessel-duvu")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tessel_duvu_version_resources)

# The tool takes only C from the library (it loads tessel-duvu.dll at run
# time and calls its C functions), so where the DLLs share the GCC runtime
# (x86) the tool still links its own in: it starts with nothing beside it
# and says what is missing when the library cannot be loaded.
function(tessel_duvu_static_tool)
  if(TARGET tessel-convert AND NOT TESSEL_DUVU_STATIC_RUNTIME)
    target_link_options(tessel-convert PRIVATE -static)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tessel_duvu_static_tool)
