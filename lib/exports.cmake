# Reads lib's export table (exports.txt) at configure time and makes from it
# everything else that names the exports:
#   LIB_EXPORT_TABLE   the table as a list of "Name|Ordinal|ArgumentBytes|Kind"
#   LIB_EXPORT_NAMES   the names, in the table's order
#   LIB_DEF, _TEXT     lib.def: the module's name and each export with its
#                      ordinal, as the kit ships it
#   LIB_LINK_DEF, _TEXT  lib.def under the names that lib's objects define and
#                      a caller's references carry: on 32-bit Windows the
#                      stdcall name with its argument bytes (OutInit@8), which
#                      dlltool's --kill-at maps to the undecorated export.
#                      lib.dll's export directory and the import libraries
#                      are made from it; a wrong count of argument bytes
#                      leaves the link with an undefined symbol.
#   LIB_ENTRY          the entry point's symbol, on Windows
#   LIB_CONTRACT_INCLUDE  the folder of lib_contract.h, the table for the
#                      harnesses in C and C++
set(LIB_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIB_EXPORTS})

function(read_lib_exports)
  set(stdcall_names OFF)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(stdcall_names ON)
  endif()

  file(STRINGS ${LIB_EXPORTS} lines REGEX "^[^#]")
  set(LIB_EXPORT_TABLE "")
  set(LIB_EXPORT_NAMES "")
  set(LIB_DEF_TEXT "LIBRARY \"lib.dll\"\nEXPORTS\n")
  set(LIB_LINK_DEF_TEXT "${LIB_DEF_TEXT}")
  set(contract_exports "")
  set(contract_outputs "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z]+) +([0-9]+) +([0-9]+) +(output|-) *$")
      message(FATAL_ERROR "${LIB_EXPORTS}: not 'Name Ordinal ArgumentBytes output|-': ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    set(bytes ${CMAKE_MATCH_3})
    set(output false)
    if(CMAKE_MATCH_4 STREQUAL "output")
      set(output true)
      string(APPEND contract_outputs " X(${name})")
    endif()
    list(APPEND LIB_EXPORT_TABLE "${name}|${ordinal}|${bytes}|${CMAKE_MATCH_4}")
    list(APPEND LIB_EXPORT_NAMES ${name})
    set(symbol ${name})
    if(stdcall_names)
      set(symbol ${name}@${bytes})
    endif()
    string(APPEND LIB_DEF_TEXT "    ${name} @${ordinal}\n")
    string(APPEND LIB_LINK_DEF_TEXT "    ${symbol} @${ordinal}\n")
    string(APPEND contract_exports "    {\"${name}\", ${ordinal}, ${bytes}, ${output}},\n")
    if(name STREQUAL "LibMain" AND WIN32)
      set(LIB_ENTRY ${symbol})
      if(stdcall_names)
        set(LIB_ENTRY _${symbol})
      endif()
    endif()
  endforeach()
  foreach(var LIB_EXPORT_TABLE LIB_EXPORT_NAMES LIB_DEF_TEXT LIB_LINK_DEF_TEXT LIB_ENTRY contract_exports contract_outputs)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()
read_lib_exports()

set(LIB_DEF ${CMAKE_BINARY_DIR}/lib/lib.def)
set(LIB_LINK_DEF ${CMAKE_BINARY_DIR}/lib/lib-link.def)
file(CONFIGURE OUTPUT ${LIB_DEF} CONTENT "${LIB_DEF_TEXT}" @ONLY)
file(CONFIGURE OUTPUT ${LIB_LINK_DEF} CONTENT "${LIB_LINK_DEF_TEXT}" @ONLY)

set(LIB_CONTRACT_INCLUDE ${CMAKE_BINARY_DIR}/lib_contract)
file(CONFIGURE OUTPUT ${LIB_CONTRACT_INCLUDE}/lib_contract.h @ONLY CONTENT
"// Made at configure time by lib/exports.cmake from lib/exports.txt: edit
// that, not this.
#pragma once
#include <stdint.h>

namespace libcontract {

struct Export {
    const char* name;
    uint16_t ordinal;
    uint16_t argumentBytes;
    bool output;  // takes an output value and gives it back
};

// In the order of the table, which is the ordinals' order.
inline constexpr Export kExports[] = {
@contract_exports@};

}  // namespace libcontract

// The exports that take an output value and give it back, as X(name) each.
#define LIB_OUTPUT_EXPORTS(X)@contract_outputs@
")
unset(contract_exports)
unset(contract_outputs)
