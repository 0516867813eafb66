# Run by cpack before it packs (CPACK_PRE_BUILD_SCRIPTS): removes the .comment
# and .note sections that a plain strip leaves in the programs, as Debian's
# own packaging tools do.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(p IN LISTS programs)
  execute_process(COMMAND "${QLX_STRIP}" --remove-section=.comment --remove-section=.note "${p}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip failed on ${p}")
  endif()
endforeach()
