# lib's import libraries and the runtime for MSVC-style linkers.
#
# lib.dll exports undecorated names, while a caller of lib.h refers to the
# stdcall names (_OutInit@8 on 32-bit Windows). Both import libraries are made
# from the definition of those names that lib.dll's export directory is made
# from (LIB_LINK_DEF, lib/exports.cmake), with --kill-at, which maps each to
# the undecorated export.
#
# lld-link and link.exe refuse objects made by mingw-w64 for 32-bit targets
# (they carry no safe exception handler table), so the runtime is compiled a
# second time for them, with clang for the MSVC target, freestanding, and
# archived as runtime.lib.
string(REGEX REPLACE "objdump$" "dlltool" GNU_DLLTOOL "${CMAKE_OBJDUMP}")
# Debian names LLVM's tools by version, and links the plain names to the
# default version only when the llvm, clang and lld packages are installed.
function(find_llvm_tool var tool)
  set(names ${tool})
  foreach(version 19 18 17 16 15 14)
    list(APPEND names ${tool}-${version})
  endforeach()
  find_program(${var} NAMES ${names} REQUIRED)
endfunction()
find_llvm_tool(KIT_CLANG clang++)
find_llvm_tool(KIT_LLVM_DLLTOOL llvm-dlltool)
find_llvm_tool(KIT_LLVM_LIB llvm-lib)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(machine i386)
  set(gnu_machine i386)
  set(msvc_target i686-pc-windows-msvc)
else()
  set(machine i386:x86-64)
  set(gnu_machine i386:x86-64)
  set(msvc_target x86_64-pc-windows-msvc)
endif()

set(gnu_implib ${CMAKE_CURRENT_BINARY_DIR}/liblib.dll.a)
set(msvc_implib ${CMAKE_CURRENT_BINARY_DIR}/lib.lib)
add_custom_command(OUTPUT ${gnu_implib}
  COMMAND ${GNU_DLLTOOL} -m ${gnu_machine} -k -d ${LIB_LINK_DEF} -D lib.dll -l liblib.dll.a
  # Run beside the library and given its name alone: dlltool names its
  # members and symbols after that name as it is given.
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${LIB_LINK_DEF}
  COMMENT "Import library for GNU linkers: liblib.dll.a"
  VERBATIM)
add_custom_command(OUTPUT ${msvc_implib}
  COMMAND ${KIT_LLVM_DLLTOOL} -m ${machine} -k -d ${LIB_LINK_DEF} -D lib.dll -l ${msvc_implib}
  DEPENDS ${LIB_LINK_DEF}
  COMMENT "Import library for MSVC-style linkers: lib.lib"
  VERBATIM)

# The runtime's sources, with the flags of a freestanding program for the MSVC
# target: no exceptions, no library calls made up by the compiler, no stack
# cookie, no default library named in the objects, no time stamp; unwind
# tables on 64-bit Windows alone, as with the GNU build.
get_target_property(runtime_dir runtime SOURCE_DIR)
get_target_property(runtime_sources runtime SOURCES)
list(TRANSFORM runtime_sources PREPEND ${runtime_dir}/)
get_target_property(common_sources common INTERFACE_SOURCES)
set(msvc_flags --target=${msvc_target} -mno-incremental-linker-compatible -std=c++17 -Os -ffreestanding -fno-builtin -fno-exceptions
  -fno-rtti -fno-stack-protector -ffunction-sections -fdata-sections)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND msvc_flags -fno-asynchronous-unwind-tables)
endif()
set(includes "-I$<JOIN:$<TARGET_PROPERTY:runtime,INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>"
  "-I$<JOIN:$<TARGET_PROPERTY:platform_api,INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
set(msvc_objects "")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/msvc)
foreach(source IN LISTS runtime_sources common_sources)
  get_filename_component(name ${source} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc/${name}.obj)
  add_custom_command(OUTPUT ${object}
    COMMAND ${KIT_CLANG} ${msvc_flags} ${includes} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Runtime for MSVC-style linkers: ${name}.obj"
    COMMAND_EXPAND_LISTS VERBATIM)
  list(APPEND msvc_objects ${object})
endforeach()
set(msvc_runtime ${CMAKE_CURRENT_BINARY_DIR}/runtime.lib)
# Its members are named as in their folder, with no path of the build's.
set(msvc_members ${msvc_objects})
list(TRANSFORM msvc_members REPLACE "^.*/" "")
add_custom_command(OUTPUT ${msvc_runtime}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${msvc_runtime}
  COMMAND ${KIT_LLVM_LIB} /out:${msvc_runtime} ${msvc_members}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/msvc
  DEPENDS ${msvc_objects}
  COMMENT "Runtime for MSVC-style linkers: runtime.lib"
  VERBATIM)

add_custom_target(kit_libraries ALL DEPENDS ${gnu_implib} ${msvc_implib} ${msvc_runtime})
install(FILES ${gnu_implib} ${msvc_implib} ${msvc_runtime} DESTINATION lib)
