# The sanitizers named in TESSEL_DUVU_SANITIZE ("address,undefined" or
# "thread"), for every target of the project.
#
# A sanitized build links its shared objects without --no-undefined (see
# TESSEL_DUVU_NO_UNDEFINED), so they may take the runtime's symbols from
# whoever carries it. With clang:
#  - ASan/UBSan with TESSEL_DUVU_SANITIZER_SHARED_RUNTIME (the asan preset):
#    every binary uses the runtime's shared form, found by run path, so all
#    binaries, and a host that preloads the runtime (Python, Mono, Node.js;
#    scripts/check-sanitizers.sh), share one copy. The fuzzers keep the
#    static runtime.
#  - TSan: clang 14's shared TSan runtime crashes at start-up, so the
#    executables carry the static runtime and export it to the libraries.
option(TESSEL_DUVU_SANITIZER_SHARED_RUNTIME
  "Link the ASan/UBSan runtime's shared form, with a run path to it (clang)" OFF)
if(NOT TESSEL_DUVU_SANITIZE)
  return()
endif()

add_compile_options(-fsanitize=${TESSEL_DUVU_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(-fsanitize=${TESSEL_DUVU_SANITIZE})

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()
if(TESSEL_DUVU_SANITIZE MATCHES "thread")
  string(APPEND CMAKE_C_STANDARD_LIBRARIES " -Wl,-z,undefs")
  string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -Wl,-z,undefs")
elseif(TESSEL_DUVU_SANITIZER_SHARED_RUNTIME)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
    OUTPUT_VARIABLE tessel_duvu_sanitizer_runtime_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  add_link_options(-shared-libsan "-Wl,-rpath,${tessel_duvu_sanitizer_runtime_dir}")
endif()
