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
#
# link_with_lld(WITHOUT_DWARF): the same for the shipped files, whose inputs
# go to lld without their DWARF sections (link_without_dwarf.sh): lld writes
# their PDB and would keep the DWARF sections in the image.
macro(link_with_lld)
  set(kv_linker "${KV_LLD_DRIVER}")
  if("${ARGV0}" STREQUAL WITHOUT_DWARF)
    string(REGEX REPLACE "objdump$" "objcopy" kv_objcopy "${CMAKE_OBJDUMP}")
    set(kv_linker "bash ${PROJECT_SOURCE_DIR}/cmake/link_without_dwarf.sh ${kv_objcopy} <OBJECT_DIR> ${KV_LLD_DRIVER}")
  endif()
  foreach(rule CMAKE_CXX_LINK_EXECUTABLE CMAKE_CXX_CREATE_SHARED_LIBRARY)
    string(REPLACE "<CMAKE_CXX_COMPILER>" "${kv_linker}" ${rule} "${${rule}}")
  endforeach()
endmacro()

# link_with_pdb(target): lld writes a PDB beside the target (its name, .pdb):
# the names and addresses of its public symbols, which are every function of
# GCC's objects (it reads no DWARF, so no lines, types or local variables).
# The image names it, by file name alone, in a debug directory that lld puts
# among the read-only data; its identifier is a hash of the image, and the
# PDB takes no folder of the build (the source path is a fixed one).
function(link_with_pdb target)
  target_link_options(${target} PRIVATE -Wl,--pdb= -Wl,-Xlink=/pdbaltpath:%_PDB%
    -Wl,-Xlink=/pdbsourcepath:/kvtools -Wl,-Xlink=/merge:.buildid=.rdata)
endfunction()
