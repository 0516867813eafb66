# What `cmake --install` puts where: the programs in <prefix>/bin, their shared
# files in <prefix>/share/quillseal-verifier/ (the verifier looks there when
# they are not beside it, see ProgramDataFolder), and what a Linux desktop
# expects of an installed program: menu entry, icons, AppStream data, manual
# pages and a bash completion. setup and UninstallQLX stay out: they serve the
# per-user installation that the setup program makes, which a package manager
# replaces here.
include(GNUInstallDirs)

set(QLX_APP_ID "example.quillseal.Verifier" CACHE STRING
    "Desktop application id: names the menu entry, the icon and the AppStream data")
set(QLX_PACKAGE_HOMEPAGE "https://quillseal.example/" CACHE STRING
    "Home page of the product (ending in /); the AppStream screenshot lies below it")
set(QLX_PACKAGE_LICENSE_SPDX "LicenseRef-proprietary" CACHE STRING
    "SPDX licence expression of the product for the AppStream data")
set(QLX_RELEASE_DATE "2026-12-31" CACHE STRING "Date of this release (YYYY-MM-DD)")

set(qlx_src ${CMAKE_SOURCE_DIR}/packaging)
set(qlx_gen ${CMAKE_BINARY_DIR}/packaging)
set(QLX_INSTALL_SHAREDIR ${CMAKE_INSTALL_DATADIR}/quillseal-verifier)
set(QLX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quillseal-verifier)

# qlver and qlxreg are installed by their own folders.
if(TARGET qlcheck)
  install(TARGETS qlcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The shared files: the help pages refer to ../res/, so res/ and help/ stay
# side by side; trust.db is the list a user's first start copies.
if(TARGET qlver)
  file(GLOB qlx_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/verifier/res/*.png)
  file(GLOB qlx_help_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/verifier/help/*.html
       ${CMAKE_SOURCE_DIR}/verifier/help/*.hhp ${CMAKE_SOURCE_DIR}/verifier/help/*.hhc
       ${CMAKE_SOURCE_DIR}/verifier/help/*.hhk)
  install(FILES ${qlx_pictures} DESTINATION ${QLX_INSTALL_SHAREDIR}/res)
  install(FILES ${qlx_help_files} DESTINATION ${QLX_INSTALL_SHAREDIR}/help)
endif()
if(QLX_INSTALLED_TRUST_DB)
  install(FILES ${QLX_INSTALLED_TRUST_DB} DESTINATION ${QLX_INSTALL_SHAREDIR} RENAME trust.db)
endif()

# Menu entry and AppStream data.
configure_file(${qlx_src}/${QLX_APP_ID}.metainfo.xml.in ${qlx_gen}/${QLX_APP_ID}.metainfo.xml @ONLY)
if(TARGET qlver)
  install(FILES ${qlx_src}/${QLX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${qlx_gen}/${QLX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The icon theme's copies of the program icon, drawn by the picture script.
find_package(Python3 COMPONENTS Interpreter)
set(qlx_icon_sizes 16 24 32 48 64 128 256)
set(qlx_icons ${qlx_gen}/icons/scalable/apps/${QLX_APP_ID}.svg)
foreach(s IN LISTS qlx_icon_sizes)
  list(APPEND qlx_icons ${qlx_gen}/icons/${s}x${s}/apps/${QLX_APP_ID}.png)
endforeach()
if(TARGET qlver AND Python3_Interpreter_FOUND)
  add_custom_command(OUTPUT ${qlx_icons}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/verifier/res/make_pictures.py --icons
            ${qlx_gen}/icons ${QLX_APP_ID}
    DEPENDS ${CMAKE_SOURCE_DIR}/verifier/res/make_pictures.py
    COMMENT "Drawing the desktop icons")
  add_custom_target(qlx_desktop_icons ALL DEPENDS ${qlx_icons})
  install(DIRECTORY ${qlx_gen}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
elseif(TARGET qlver)
  message(WARNING "python3 not found: the desktop icons are not drawn or installed")
endif()

# Manual pages, compressed as Debian wants them (gzip -n: no time stamp, so
# every build gives the same bytes).
find_program(QLX_GZIP gzip)
set(qlx_pages)
foreach(page qlver qlcheck qlxreg)
  if(TARGET ${page})
    list(APPEND qlx_pages ${page})
  endif()
endforeach()
set(qlx_gz_outputs)
foreach(page IN LISTS qlx_pages)
  set(out ${qlx_gen}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qlx_gen}/man
    COMMAND ${QLX_GZIP} -9n -c ${qlx_src}/man/${page}.1 > ${out}
    DEPENDS ${qlx_src}/man/${page}.1 VERBATIM)
  list(APPEND qlx_gz_outputs ${out})
endforeach()
set(qlx_doc_gz ${qlx_gen}/changelog.Debian.gz)
add_custom_command(OUTPUT ${qlx_doc_gz}
  COMMAND ${QLX_GZIP} -9n -c ${qlx_src}/changelog > ${qlx_doc_gz}
  DEPENDS ${qlx_src}/changelog VERBATIM)
add_custom_target(qlx_man_pages ALL DEPENDS ${qlx_gz_outputs} ${qlx_doc_gz})
install(FILES ${qlx_gz_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${qlx_src}/copyright ${qlx_doc_gz} DESTINATION ${QLX_INSTALL_DOCDIR})

if(TARGET qlcheck)
  install(FILES ${qlx_src}/completion/qlcheck DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The installation tried into a temporary folder, and the shipped desktop
# files and manual pages checked by their validators.
if(QLX_BUILD_TESTS AND TARGET qlver AND TARGET qlcheck AND TARGET qlxreg)
  add_test(NAME packaging_install_test
    COMMAND bash ${qlx_src}/tests/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(packaging_install_test PROPERTIES
    ENVIRONMENT "QLX_REFERENCE_DIR=${QLX_REFERENCE_DIR}" TIMEOUT 300)
  add_test(NAME packaging_files_test
    COMMAND bash ${qlx_src}/tests/files_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} $<TARGET_FILE:qlcheck>)
  set_tests_properties(packaging_files_test PROPERTIES TIMEOUT 120)
endif()

# No shipped program reads a variable of the tests.
if(QLX_BUILD_TESTS AND TARGET qlver AND TARGET qlcheck AND TARGET qlxreg AND TARGET setup AND TARGET UninstallQLX)
  add_test(NAME packaging_no_test_hooks_test
    COMMAND bash ${qlx_src}/tests/no_test_hooks_test.sh $<TARGET_FILE:qlver> $<TARGET_FILE:qlcheck>
      $<TARGET_FILE:qlxreg> $<TARGET_FILE:setup> $<TARGET_FILE:UninstallQLX>)
  set_tests_properties(packaging_no_test_hooks_test PROPERTIES TIMEOUT 60)
endif()
