# lib's contract for the tests written in C and C++: the export table, which
# lib/exports.cmake hands on as the header lib_contract.h of target
# lib_contract, and the table of cases (cases.txt), whose limits are lib.h's.
# The tables stay the one place where an export or a case is written.
set(LIB_CASES ${CMAKE_CURRENT_LIST_DIR}/cases.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIB_CASES})
add_library(lib_contract INTERFACE)
target_include_directories(lib_contract INTERFACE ${LIB_CONTRACT_INCLUDE})
