# The resources of the shipped Windows files: a version resource in each, from
# the project's version, and in each program the application manifest
# (launcher.manifest). The manifest runs the program as the invoker, names
# Windows 7, 8, 8.1 and 10/11 as supported systems, asks for per-monitor DPI
# awareness (dpiAware for Windows 8.1, dpiAwareness from Windows 10 on), so
# that the boxes are drawn sharp rather than scaled, and takes the common
# controls of version 6, so that they look like the system's own.
#
# add_file_resources(TARGET FILE_NAME DESCRIPTION): FILE_NAME is the name the
# file ships under; a program's gets the manifest.
enable_language(RC)
function(add_file_resources target file_name description)
  set(RESOURCE_FILE_NAME ${file_name})
  set(RESOURCE_DESCRIPTION ${description})
  if(file_name MATCHES "[.]exe$")
    set(RESOURCE_FILE_TYPE VFT_APP)
    # Resource type 24 is RT_MANIFEST; the name 1 is the one that Windows
    # reads when it starts a program.
    set(RESOURCE_MANIFEST "1 24 \"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/launcher.manifest\"")
  else()
    set(RESOURCE_FILE_TYPE VFT_DLL)
    set(RESOURCE_MANIFEST "")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/launcher.manifest)
endfunction()
