# Where an installation puts things: the GNU folders (CMAKE_INSTALL_BINDIR,
# CMAKE_INSTALL_DATADIR, CMAKE_INSTALL_MANDIR, CMAKE_INSTALL_DOCDIR ...),
# each settable as usual, and the folder of the programs' shared files below
# the data folder. The programs find their shared files from their own folder
# by the relative path between the two, as configured here (QLX_BIN_TO_DATA in
# qlx_settings.h), so an installed tree may be moved as a whole.
include(GNUInstallDirs)

# Debian's documentation folder is named after the package, not the project.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/quillseal-verifier")
  GNUInstallDirs_get_absolute_install_dir(CMAKE_INSTALL_FULL_DOCDIR CMAKE_INSTALL_DOCDIR DOCDIR)
endif()

set(QLX_INSTALL_SHAREDIR "${CMAKE_INSTALL_DATADIR}/quillseal-verifier")

# From the programs' folder to the shared files' folder. With both folders
# relative (the usual case) the path holds for any prefix, also the package's
# /usr; an absolute one ties it to CMAKE_INSTALL_PREFIX.
function(qlx_relative_install_path out from to)
  foreach(v from to)
    if(NOT IS_ABSOLUTE "${${v}}")
      set(${v} "${CMAKE_INSTALL_PREFIX}/${${v}}")
    endif()
    cmake_path(NORMAL_PATH ${v})
  endforeach()
  cmake_path(RELATIVE_PATH to BASE_DIRECTORY "${from}" OUTPUT_VARIABLE rel)
  string(REGEX REPLACE "/+$" "" rel "${rel}")
  if(rel STREQUAL "" OR rel STREQUAL ".")
    set(rel ".")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()
qlx_relative_install_path(QLX_BIN_TO_DATA "${CMAKE_INSTALL_BINDIR}" "${QLX_INSTALL_SHAREDIR}")
if(QLX_BIN_TO_DATA MATCHES "[\"\\]")
  message(FATAL_ERROR "the data folder cannot be reached from the program folder by a plain path: ${QLX_BIN_TO_DATA}")
endif()
