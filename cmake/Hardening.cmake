# Hardening as Debian builds its libraries and programs, in every Linux
# build (the release's and the presets'):
#  - for what is shipped (the library, the stand-ins, the tool): stack
#    protector on functions with arrays or address-taken locals, and
#    _FORTIFY_SOURCE=2, the C library's checked forms of memcpy, snprintf...
#    where the compiler knows a buffer's size (it needs optimization, so not
#    in a Debug build, nor with a sanitizer, whose own checks replace it);
#  - for every binary: relocations read-only after start (-z relro) and
#    every symbol bound at load (-z now), the first call's included, so
#    nothing is resolved lazily while tasks run.
# Windows builds (MinGW-w64) get the first two as well: the stack protector
# and _FORTIFY_SOURCE's checked forms come from GCC's libssp, linked into
# each module (statically, so no libssp-0.dll is shipped or needed); the
# PE format has no relro or lazy binding to turn off, and DEP and ASLR are
# the linker's defaults. scripts/release-checks/windows.sh checks each
# shipped module for the stack protector.
if(NOT WIN32)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

add_library(tessel-duvu-hardening INTERFACE)
target_compile_options(tessel-duvu-hardening INTERFACE -fstack-protector-strong)
if(NOT TESSEL_DUVU_SANITIZE)
  target_compile_options(tessel-duvu-hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

# Once every directory is read: the shipped targets, wherever defined.
function(tessel_duvu_harden_shipped)
  if(WIN32)
    # GCC links libssp where -fstack-protector is given at the link; where
    # the GCC runtime is shared (x86), its static archive is named first
    # (by file name: the link's static or shared mode stays as it is).
    target_link_options(tessel-duvu-hardening INTERFACE -fstack-protector-strong)
    if(NOT TESSEL_DUVU_STATIC_RUNTIME)
      target_link_libraries(tessel-duvu-hardening INTERFACE -l:libssp.a)
    endif()
  endif()
  foreach(target tessel-duvu-objects tessel-duvu tessel plinth tessel-convert)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE tessel-duvu-hardening)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tessel_duvu_harden_shipped)
