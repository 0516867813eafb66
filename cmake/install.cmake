# What `cmake --install` puts where: the programs in CMAKE_INSTALL_BINDIR,
# their shared files in QLX_INSTALL_SHAREDIR (<datadir>/quillseal-verifier/;
# the programs find it from their own folder, see ProgramDataFolder), and what
# a Linux desktop expects of an installed program: menu entry, icons,
# AppStream data, manual pages and a bash completion, each in its GNU folder
# (cmake/install_dirs.cmake). setup and UninstallQLX stay out: they serve the
# per-user installation that the setup program makes, which a package manager
# replaces here.
set(QLX_HOMEPAGE "" CACHE STRING
    "Home page of the product; when empty, neither the package nor the AppStream data names one")
set(QLX_RELEASE_DATE "2026-12-31" CACHE STRING "Date of this release (YYYY-MM-DD)")
if(NOT QLX_HOMEPAGE STREQUAL "" AND NOT QLX_HOMEPAGE MATCHES "^https?://[^ \"<>&]+$")
  message(FATAL_ERROR "QLX_HOMEPAGE must be an http(s) URL, not '${QLX_HOMEPAGE}'")
endif()

# Who built the package: its Maintainer field and the changelog's signature.
include(${CMAKE_SOURCE_DIR}/cmake/maintainer.cmake)
set(QLX_MAINTAINER "" CACHE STRING
    "Who builds the package, \"Name <address>\"; when empty, from DEBFULLNAME and DEBEMAIL, else the building user at the host")
qlx_package_maintainer(QLX_DEB_MAINTAINER "${QLX_MAINTAINER}")

set(qlx_src ${CMAKE_SOURCE_DIR}/packaging)
set(qlx_gen ${CMAKE_BINARY_DIR}/packaging)

foreach(program qlver qlcheck qlxreg)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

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

# Menu entry and AppStream data, named by the application id.
set(QLX_METAINFO_URLS "")
if(NOT QLX_HOMEPAGE STREQUAL "")
  set(QLX_METAINFO_URLS "  <url type=\"homepage\">${QLX_HOMEPAGE}</url>\n")
endif()
file(REMOVE_RECURSE ${qlx_gen}/desktop)
configure_file(${qlx_src}/app.desktop.in ${qlx_gen}/desktop/${QLX_APPLICATION_ID}.desktop @ONLY)
configure_file(${qlx_src}/app.metainfo.xml.in ${qlx_gen}/desktop/${QLX_APPLICATION_ID}.metainfo.xml @ONLY)
if(TARGET qlver)
  install(FILES ${qlx_gen}/desktop/${QLX_APPLICATION_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${qlx_gen}/desktop/${QLX_APPLICATION_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The icon theme's copies of the program icon, drawn by the picture script.
find_package(Python3 COMPONENTS Interpreter)
set(qlx_icon_sizes 16 24 32 48 64 128 256)
set(qlx_icons ${qlx_gen}/icons/scalable/apps/${QLX_APPLICATION_ID}.svg)
foreach(s IN LISTS qlx_icon_sizes)
  list(APPEND qlx_icons ${qlx_gen}/icons/${s}x${s}/apps/${QLX_APPLICATION_ID}.png)
endforeach()
if(TARGET qlver AND Python3_Interpreter_FOUND)
  add_custom_command(OUTPUT ${qlx_icons}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/verifier/res/make_pictures.py --icons
            ${qlx_gen}/icons ${QLX_APPLICATION_ID}
    DEPENDS ${CMAKE_SOURCE_DIR}/verifier/res/make_pictures.py
    COMMENT "Drawing the desktop icons")
  add_custom_target(qlx_desktop_icons ALL DEPENDS ${qlx_icons})
  # File by file: the folder may still hold the icons of an earlier id.
  install(FILES ${qlx_gen}/icons/scalable/apps/${QLX_APPLICATION_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(s IN LISTS qlx_icon_sizes)
    install(FILES ${qlx_gen}/icons/${s}x${s}/apps/${QLX_APPLICATION_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${s}x${s}/apps)
  endforeach()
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
# The changelog's entry is signed by whoever builds the package (above).
configure_file(${qlx_src}/changelog.in ${qlx_gen}/changelog @ONLY)
set(qlx_doc_gz ${qlx_gen}/changelog.Debian.gz)
add_custom_command(OUTPUT ${qlx_doc_gz}
  COMMAND ${QLX_GZIP} -9n -c ${qlx_gen}/changelog > ${qlx_doc_gz}
  DEPENDS ${qlx_gen}/changelog VERBATIM)
add_custom_target(qlx_man_pages ALL DEPENDS ${qlx_gz_outputs} ${qlx_doc_gz})
install(FILES ${qlx_gz_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${qlx_src}/copyright ${qlx_doc_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET qlcheck)
  install(FILES ${qlx_src}/completion/qlcheck DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# What this build was configured with, for the packaging tests.
file(WRITE ${qlx_gen}/configured.txt
  "bindir=${CMAKE_INSTALL_BINDIR}\ndatadir=${CMAKE_INSTALL_DATADIR}\ndocdir=${CMAKE_INSTALL_DOCDIR}\n"
  "mandir=${CMAKE_INSTALL_MANDIR}\napp=${QLX_APPLICATION_ID}\nhomepage=${QLX_HOMEPAGE}\n")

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
  # The licence, the application id, placeholders, the home page, who built
  # the package, qlver --help and --version without a display.
  add_test(NAME packaging_identity_test
    COMMAND bash ${qlx_src}/tests/identity_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(packaging_identity_test PROPERTIES TIMEOUT 300)
  # A build of its own with GNU folders of its own (and another application
  # id and a home page); the folders do not depend on the sanitizers, so the
  # sanitizer build leaves it to the normal one.
  if(NOT QLX_SANITIZE)
    add_test(NAME packaging_install_dirs_test
      COMMAND bash ${qlx_src}/tests/install_dirs_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(packaging_install_dirs_test PROPERTIES TIMEOUT 1200)
  endif()
endif()

# No shipped program reads a variable of the tests.
if(QLX_BUILD_TESTS AND TARGET qlver AND TARGET qlcheck AND TARGET qlxreg AND TARGET setup AND TARGET UninstallQLX)
  add_test(NAME packaging_no_test_hooks_test
    COMMAND bash ${qlx_src}/tests/no_test_hooks_test.sh $<TARGET_FILE:qlver> $<TARGET_FILE:qlcheck>
      $<TARGET_FILE:qlxreg> $<TARGET_FILE:setup> $<TARGET_FILE:UninstallQLX>)
  set_tests_properties(packaging_no_test_hooks_test PROPERTIES TIMEOUT 60)
endif()
