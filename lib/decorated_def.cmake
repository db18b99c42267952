# Writes the export definition that the import libraries are made from: each
# export of lib.def under the name that a caller's reference carries, read
# from lib's compiled objects. On 32-bit Windows that is the stdcall name with
# its argument bytes (OutInit@8); the import libraries, made with --kill-at,
# map it to the DLL's undecorated export. Elsewhere the names stay as they are.
#
# cmake -DDEF=lib.def -DNM=nm -DOBJECTS=a.obj;b.obj -DOUTPUT=out.def -P decorated_def.cmake
execute_process(COMMAND ${NM} --defined-only ${OBJECTS} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${DEF} lines)
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +([A-Za-z_][A-Za-z0-9_]*) +@([0-9]+)$")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    if(symbols MATCHES " T _${name}(@[0-9]+)\n")
      string(APPEND text "    ${name}${CMAKE_MATCH_1} @${ordinal}\n")
    elseif(symbols MATCHES " T ${name}\n")
      string(APPEND text "    ${name} @${ordinal}\n")
    else()
      message(FATAL_ERROR "${name} of ${DEF} is in none of lib's objects")
    endif()
  elseif(line MATCHES "^EXPORTS")
    string(APPEND text "EXPORTS\n")
  elseif(NOT line STREQUAL "")
    string(APPEND text "${line}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
