# qlx_windows_resources(TARGET DESCRIPTION text LEVEL asInvoker|requireAdministrator
#                       [WX])
# The Windows resources of a program: the program icon (all its sizes), the
# version information and a manifest (common controls 6, per-monitor DPI
# awareness v2, the execution level). WX adds the resources wxWidgets itself
# needs (its cursors and bitmaps), without its own manifest. Nothing happens
# outside a Windows build.
function(qlx_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(R "WX" "DESCRIPTION;LEVEL" "" ${ARGN})
  if(NOT R_LEVEL MATCHES "^(asInvoker|requireAdministrator)$")
    message(FATAL_ERROR "qlx_windows_resources(${target}): LEVEL asInvoker or requireAdministrator")
  endif()
  get_target_property(qlx_rc_name ${target} OUTPUT_NAME)
  if(NOT qlx_rc_name)
    set(qlx_rc_name ${target})
  endif()
  set(qlx_rc_file ${qlx_rc_name}.exe)
  set(qlx_rc_description "${R_DESCRIPTION}")
  set(qlx_rc_level ${R_LEVEL})
  if(R_LEVEL STREQUAL "requireAdministrator")
    set(qlx_rc_level_why "It writes into Program Files, HKLM and HKCR: it runs elevated.")
  else()
    set(qlx_rc_level_why "It runs as the user: its settings are the user's own.")
  endif()
  set(qlx_rc_version4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(qlx_rc_version_commas ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(qlx_rc_icon ${CMAKE_SOURCE_DIR}/verifier/res/program_icon.ico)
  set(qlx_rc_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(qlx_rc_manifest ${qlx_rc_dir}/${qlx_rc_name}.manifest)
  set(qlx_rc_extra "")
  if(R_WX)
    # wxWidgets' cursors and bitmaps; the manifest is ours.
    set(qlx_rc_extra "#define wxUSE_NO_MANIFEST 1\n#include \"wx/msw/wx.rc\"")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${qlx_rc_manifest} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${qlx_rc_dir}/${qlx_rc_name}.rc @ONLY)
  set_property(GLOBAL APPEND PROPERTY QLX_PROGRAMS_WITH_RESOURCES ${target})
  target_sources(${target} PRIVATE ${qlx_rc_dir}/${qlx_rc_name}.rc)
  # The resource compiler does not see the files the .rc names.
  set_source_files_properties(${qlx_rc_dir}/${qlx_rc_name}.rc PROPERTIES
    OBJECT_DEPENDS "${qlx_rc_icon};${qlx_rc_manifest}")
endfunction()
