# lib's contract for the tests written in C and C++: the export table
# (exports.txt), read at configure time into the header lib_contract.h of
# target lib_contract, and the table of cases (cases.txt), whose limits are
# lib.h's. The tables stay the one place where an export or a case is written.
set(LIB_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/exports.txt)
set(LIB_CASES ${CMAKE_CURRENT_LIST_DIR}/cases.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIB_EXPORTS} ${LIB_CASES})

include(${CMAKE_CURRENT_LIST_DIR}/exports.cmake)
read_exports(${LIB_EXPORTS} table)
set(exports "")
foreach(export IN LISTS table)
  string(REGEX REPLACE "^(.*)\\|(.*)\\|(.*)$" "    {\"\\1\", \\2, \\3},\n" line "${export}")
  string(APPEND exports "${line}")
endforeach()

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lib_contract/lib_contract.h @ONLY CONTENT
"// Made at configure time by tests/lib/contract.cmake from tests/lib/exports.txt:
// edit that, not this.
#pragma once
#include <stdint.h>

namespace libcontract {

struct Export {
    const char* name;
    uint16_t ordinal;
    uint16_t argumentBytes;
};

// In the order of the table, which is the ordinals' order.
inline constexpr Export kExports[] = {
@exports@};

}  // namespace libcontract
")
add_library(lib_contract INTERFACE)
target_include_directories(lib_contract INTERFACE ${CMAKE_BINARY_DIR}/lib_contract)
