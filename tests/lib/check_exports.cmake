# Holds the export table (exports.txt) to lib.def, from which lib is linked:
# the same names with the same ordinals, in the same order.
#
# cmake -DTABLE=exports.txt -DDEF=lib.def -P check_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/exports.cmake)
read_exports(${TABLE} exports)
set(table "")
foreach(export IN LISTS exports)
  string(REGEX REPLACE "^(.*)\\|(.*)\\|.*$" "\\1 @\\2" export "${export}")
  list(APPEND table "${export}")
endforeach()
file(STRINGS ${DEF} lines REGEX "@[0-9]+$")
set(def "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ *([A-Za-z]+) +@([0-9]+)$" "\\1 @\\2" export "${line}")
  list(APPEND def "${export}")
endforeach()
if(NOT table STREQUAL def)
  message(FATAL_ERROR "FAIL: ${TABLE} lists\n  ${table}\nbut ${DEF} defines\n  ${def}")
endif()
list(LENGTH table count)
message("PASS: the ${count} exports of ${TABLE} are those of ${DEF}")
