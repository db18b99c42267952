# The host build with 32-bit addresses: the shipped code meets the pointer
# width it has on 32-bit Windows. Naming the system makes this a cross build,
# so GoogleTest is built from source with these flags, and CTest starts every
# test program through user-mode emulation (this kernel runs no 32-bit code).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# 64-bit file offsets and inode numbers: without them readdir and stat fail
# with EOVERFLOW on file systems that hand out wide values, as ext4 does.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

find_program(QEMU_I386 qemu-i386-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})

# Programs link statically, so they need no 32-bit loader or libraries at run
# time; a program that exports its symbols to a library it loads cannot, and
# links dynamically (the loader comes with the 32-bit C library).
add_link_options("$<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,$<NOT:$<BOOL:$<TARGET_PROPERTY:ENABLE_EXPORTS>>>>:-static>")
