# runtime_probe(OUTPUT COMPILER RUNTIME [DEPENDS ...]): the rule that links
# the runtime library RUNTIME (a libruntime.a, from this build or from an
# installed kit), its objects unchanged and every one of them, into the DLL
# OUTPUT with the i686 mingw-w64 compiler COMPILER, exporting its routines
# and records (runtime_probe.def) for the emulated CPU. The library's
# debugging information is left out: it holds copies of the library's tables,
# which are not what runs, and a fault planted in the probe must find the one
# that does.
set(RUNTIME_PROBE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(runtime_probe)
  cmake_parse_arguments(PARSE_ARGV 0 probe "" "OUTPUT;COMPILER;RUNTIME" "DEPENDS")
  add_custom_command(OUTPUT ${probe_OUTPUT}
    COMMAND ${probe_COMPILER} -shared -nostdlib -Os -fno-asynchronous-unwind-tables -o ${probe_OUTPUT}
      ${RUNTIME_PROBE_DIR}/runtime_probe.def ${RUNTIME_PROBE_DIR}/dll_entry.c
      -Wl,--whole-archive ${probe_RUNTIME} -Wl,--no-whole-archive -lkernel32 -luser32 -Wl,-e,_DllEntry@12
      -Wl,--strip-debug
    DEPENDS ${probe_RUNTIME} ${probe_DEPENDS} ${RUNTIME_PROBE_DIR}/runtime_probe.def
      ${RUNTIME_PROBE_DIR}/dll_entry.c
    COMMENT "Linking the runtime library's objects into ${probe_OUTPUT}" VERBATIM)
endfunction()
