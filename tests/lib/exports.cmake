# Reads export tables, for contract.cmake and check_exports.cmake.

# read_exports(PATH VAR): exports.txt's lines "Name Ordinal ArgumentBytes" as
# a list of "Name;Ordinal;ArgumentBytes" joined by "|".
function(read_exports path var)
  file(STRINGS ${path} lines REGEX "^[^#]")
  set(exports "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z]+) +([0-9]+) +([0-9]+) *$")
      message(FATAL_ERROR "${path}: not 'Name Ordinal ArgumentBytes': ${line}")
    endif()
    list(APPEND exports "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
  endforeach()
  set(${var} "${exports}" PARENT_SCOPE)
endfunction()
