# runtime_dll(OUTPUT COMPILER RUNTIME [DEPENDS ...]): the rule that links the
# runtime library RUNTIME (a libruntime.a, from this build or from an
# installed kit), its objects unchanged and every one of them, into the DLL
# OUTPUT with the i686 mingw-w64 compiler COMPILER, exporting its routines
# and records (runtime.def) for the loader. The library's debugging
# information is left out: it holds copies of the library's tables, which are
# not what runs, and a fault planted in the DLL must find the one that does.
set(RUNTIME_DLL_DIR ${CMAKE_CURRENT_LIST_DIR})
function(runtime_dll)
  cmake_parse_arguments(PARSE_ARGV 0 dll "" "OUTPUT;COMPILER;RUNTIME" "DEPENDS")
  cmake_path(GET dll_OUTPUT PARENT_PATH folder)
  add_custom_command(OUTPUT ${dll_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${dll_COMPILER} -shared -nostdlib -Os -fno-asynchronous-unwind-tables -o ${dll_OUTPUT}
      ${RUNTIME_DLL_DIR}/runtime.def ${RUNTIME_DLL_DIR}/dll_entry.c
      -Wl,--whole-archive ${dll_RUNTIME} -Wl,--no-whole-archive -lkernel32 -luser32 -Wl,-e,_DllEntry@12
      -Wl,--strip-debug
    DEPENDS ${dll_RUNTIME} ${dll_DEPENDS} ${RUNTIME_DLL_DIR}/runtime.def ${RUNTIME_DLL_DIR}/dll_entry.c
    COMMENT "Linking the runtime library's objects into ${dll_OUTPUT}" VERBATIM)
endfunction()
