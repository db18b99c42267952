# CPack's External generator: the ZIP archive, the same bytes from every
# build of one commit. Every entry, folders included, in byte order of its
# path, dated from the build's commit (CPACK_KVTOOLS_SOURCE_DATE, seconds
# since 1970, taken as UTC), with its Unix permissions and nothing else of
# the build machine's (no owner, no access or change times). SHA256SUMS
# beside it, as sha256sum writes it and `sha256sum -c` reads it.
# CPack has laid out the tree in CPACK_TEMPORARY_DIRECTORY, a folder named
# as the archive.
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
set(archive ${parent}/${top}.zip)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${parent} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(APPEND entries ${top})
list(SORT entries)
string(REPLACE ";" "\n" listing "${entries}")
file(WRITE ${parent}/entries.txt "${listing}\n")
file(REMOVE ${archive})
execute_process(COMMAND touch -h -d @${CPACK_KVTOOLS_SOURCE_DATE} ${entries}
  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -q ${archive} -@
  INPUT_FILE ${parent}/entries.txt WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${archive} sum)
file(WRITE ${parent}/SHA256SUMS "${sum}  ${top}.zip\n")
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive} ${parent}/SHA256SUMS)
