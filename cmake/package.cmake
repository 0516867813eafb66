# The Debian package: `cmake --build BUILD --target deb` (or `cpack -G DEB` in
# BUILD/deb once the programs are built) makes quillseal-verifier_<major.minor>-<release>_<arch>.deb from what
# cmake/install.cmake installs, with the prefix /usr. scripts/package.sh makes
# the Release build it is meant for and checks the result with lintian.
#
# CPack's own module is not included: it would claim the target name
# "package", which is the setup program's folder layout here (CMake claims it
# too when a CPackConfig.cmake lies at the top of the build folder). This file
# writes the configuration the module would have written, into BUILD/deb/.
set(QLX_PACKAGE_RELEASE "1" CACHE STRING "Debian revision of the package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quillseal-verifier")
set(CPACK_PACKAGE_VENDOR "Corvanta")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(CPACK_PACKAGE_CONTACT "${QLX_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "verifier of files signed by the QLX File Signer")
# Debian's extended description: lines of at most 80 characters, a lone
# "." for an empty line.
set(CPACK_PACKAGE_DESCRIPTION
"The Quillseal Verifier checks files signed by the QLX File Signer. A signed
file is the original file with a signature block appended to its end. The
verifier recomputes the file's MD5 digest, recovers the signed message from
the Rabin-Williams signature (ISO/IEC 9796-1 message recovery), checks the
validity period and every attached notary certificate, decides trust with
the user's own Trusted List and reports the outcome in plain sentences.
.
From a checked file it recovers the original file, opens or unzips it, shows
the notary certificates and looks the signature up in a Signature ID Server.
.
The package holds the verifier's window (qlver), the command-line checker
qlcheck for scripts and headless machines, and qlxreg, which shows and mends
the programs' settings.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QLX_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QLX_DEB_MAINTAINER}")
# A Homepage field only for a home page that was given (cmake/install.cmake).
if(NOT QLX_HOMEPAGE STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QLX_HOMEPAGE}")
endif()
# Depends comes from dpkg-shlibdeps over the installed programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-utils opens recovered files and the ID-server lookup in the user's own
# programs; the verifier works without it, so it is only recommended.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/deb_strip_sections.cmake")
set(QLX_STRIP "${CMAKE_STRIP}")
set(QLX_DEB_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_CMAKE_GENERATOR "${CMAKE_GENERATOR}")
set(CPACK_SYSTEM_NAME "${CMAKE_SYSTEM_NAME}")
set(CPACK_TOPLEVEL_TAG "${CPACK_SYSTEM_NAME}")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_INSTALL_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CPACK_SET_DESTDIR OFF)
set(CPACK_THREADS 1)
set(qlx_cpack_config "# Written by cmake/package.cmake; read by cpack.\n")
get_cmake_property(qlx_vars VARIABLES)
foreach(v IN LISTS qlx_vars)
  if(v MATCHES "^CPACK_" OR v STREQUAL "QLX_STRIP" OR v STREQUAL "QLX_DEB_BINDIR")
    string(REPLACE "\\" "\\\\" value "${${v}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    string(APPEND qlx_cpack_config "set(${v} \"${value}\")\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/deb/CPackConfig.cmake "${qlx_cpack_config}")

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/deb/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/deb
  COMMENT "Making the Debian package"
  VERBATIM)
foreach(t qlver qlcheck qlxreg qlx_desktop_icons qlx_man_pages)
  if(TARGET ${t})
    add_dependencies(deb ${t})
  endif()
endforeach()
