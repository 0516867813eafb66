# Run by cpack before it packs (CPACK_PRE_BUILD_SCRIPTS): removes the .comment
# and .note sections that a plain strip leaves in the programs, as Debian's
# own packaging tools do.
# The programs' folder as configured (CMAKE_INSTALL_BINDIR, below the prefix
# unless absolute).
if(IS_ABSOLUTE "${QLX_DEB_BINDIR}")
  set(pattern "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${QLX_DEB_BINDIR}/*")
else()
  set(pattern "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${QLX_DEB_BINDIR}/*")
endif()
file(GLOB programs LIST_DIRECTORIES false "${pattern}")
if(NOT programs)
  message(FATAL_ERROR "no programs to strip in ${pattern}")
endif()
foreach(p IN LISTS programs)
  execute_process(COMMAND "${QLX_STRIP}" --remove-section=.comment --remove-section=.note "${p}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip failed on ${p}")
  endif()
endforeach()
