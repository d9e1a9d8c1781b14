# Fails unless LIBRARY (tessel-duvu.dll) exports exactly the six entry points
# under their plain names (no stdcall @n, no leading underscore, also on x86)
# and imports the converter and the logging service as tessel.dll and
# plinth.dll; the stand-ins (CONVERTER, LOGGER) export exactly what the closed
# libraries do, and their stand-in mark; and MSVC_IMPORT_LIBRARY (tessel-duvu.lib) names the six for
# an MSVC linker: decorated as MSVC decorates cdecl names on x86
# (_name), plain on x64, each imported by its plain name.

# The names in the export table of a DLL, sorted.
function(dll_exports dll out)
  execute_process(COMMAND ${OBJDUMP} -p ${dll} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  # Lines "\t[   0] name"; the brackets go first (CMake lists mind them).
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${dump}")
  string(REGEX REPLACE "[ \t]*\\[[ 0-9]*\\][ \t]*" "" table "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[^\n]+" names "${table}")
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
  set(${out}_dump "${dump}" PARENT_SCOPE)
endfunction()

function(expect_exports dll expected)
  dll_exports(${dll} names)
  list(SORT expected)
  if(NOT names STREQUAL expected)
    message(FATAL_ERROR "${dll} exports '${names}', expected '${expected}'")
  endif()
  message(STATUS "${dll}: ${names}")
endfunction()

set(entry_points tessel_audioConvRaw tessel_conv_close_raw tessel_conv_getProgress_raw
    tessel_conv_raw tessel_saveFrameRaw tessel_uniteStreams)
expect_exports(${LIBRARY} "${entry_points}")
expect_exports(${CONVERTER} "createFactoryConv;saveFrameRaw;audioConvRaw;tessel_duvu_standin_tessel")
expect_exports(${LOGGER} "createLogger;tessel_duvu_standin_plinth")

dll_exports(${LIBRARY} names)
foreach(needed tessel.dll plinth.dll)
  if(NOT names_dump MATCHES "DLL Name: ${needed}\n")
    message(FATAL_ERROR "${LIBRARY} does not import ${needed}")
  endif()
endforeach()

# The MSVC import library: one __imp_ symbol per entry point, under the
# names an MSVC linker looks for.
execute_process(COMMAND ${NM} ${MSVC_IMPORT_LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(POINTER_SIZE EQUAL 4)
  set(prefix "_")
else()
  set(prefix "")
endif()
foreach(name IN LISTS entry_points)
  foreach(symbol "${prefix}${name}" "__imp_${prefix}${name}")
    if(NOT symbols MATCHES "[ \t]T[ \t]${symbol}\n" AND NOT symbols MATCHES "[ \t]I[ \t]${symbol}\n")
      message(FATAL_ERROR "${MSVC_IMPORT_LIBRARY} lacks ${symbol}:\n${symbols}")
    endif()
  endforeach()
endforeach()
message(STATUS "${MSVC_IMPORT_LIBRARY}: the six entry points")
