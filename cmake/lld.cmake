# The shipped Windows files are linked by LLVM's lld, through clang's driver
# for the toolchain's target (KV_LLD_DRIVER, from the toolchain file); GCC
# still compiles them. GNU ld takes the export and base relocation directories
# only from sections of their own names, so a file of it needs five sections
# and 1,024 bytes of headers; lld builds the directories itself, so the
# read-only tables join the code and three sections (code, data, base
# relocations) fit in 512 bytes of headers.
#
# link_with_lld(): the C++ programs and DLLs of the calling directory are
# linked by lld.
macro(link_with_lld)
  foreach(rule CMAKE_CXX_LINK_EXECUTABLE CMAKE_CXX_CREATE_SHARED_LIBRARY)
    string(REPLACE "<CMAKE_CXX_COMPILER>" "${KV_LLD_DRIVER}" ${rule} "${${rule}}")
  endforeach()
endmacro()
