# Build settings: values that are built into the programs but belong to the
# deployment, not to the code. Each is defined here once; code reads them from
# the generated header qlx_settings.h.

# The Trusted List's authentication key. keySeed is the starting block of the
# key derivation, listConstant supplies its two DES keys (bytes 0-7 and 6-13),
# and the default list code is the authentication code of the trust.db that
# setup installs (the empty list, trust/data/trust.db) under that key: it is
# assumed when the user's settings hold no code. Each is 32 hexadecimal digits.
# Changing the key (or the DES initialisation vector) changes the default code
# too; the trust tests fail and print the new value when they disagree.
set(QLX_TRUST_KEY_SEED "0906D10962D5C3EDEB048B469266C731" CACHE STRING
    "Trusted List key derivation: starting block (32 hex digits)")
set(QLX_TRUST_LIST_CONSTANT "BBFEB73D16BD1B65EDA931D7736A5E22" CACHE STRING
    "Trusted List key derivation: constant holding its DES keys (32 hex digits)")
set(QLX_TRUST_DEFAULT_LIST_CODE "7AD368E9DF817DABC5A02C19277EE1CE" CACHE STRING
    "Authentication code of the installed empty trust.db under the key above (32 hex digits)")
foreach(v QLX_TRUST_KEY_SEED QLX_TRUST_LIST_CONSTANT QLX_TRUST_DEFAULT_LIST_CODE)
  if(NOT "${${v}}" MATCHES "^[0-9A-Fa-f]+$" OR NOT "${${v}}" MATCHES "^................................$")
    message(FATAL_ERROR "${v} must be 32 hexadecimal digits, not '${${v}}'")
  endif()
endforeach()

# The initialisation vector of DES in CBC mode (16 hexadecimal digits, byte 0
# first). Every authentication code the system writes or checks depends on it.
set(QLX_DES_IV "514C585452555354" CACHE STRING
    "DES CBC initialisation vector (16 hex digits, byte 0 first)")
if(NOT QLX_DES_IV MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
  message(FATAL_ERROR "QLX_DES_IV must be 16 hexadecimal digits, not '${QLX_DES_IV}'")
endif()
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " QLX_DES_IV_BYTES "${QLX_DES_IV}")

# The Signature ID Server's query base: scheme and host, ending in a slash; the
# verifier appends "cgi-bin/idsearch.cgi?ID=...". It belongs to whoever runs
# such a server, so there is none by default: the look-up then says that no
# server is set up and sends nothing. A string value "IDServerURL" in the
# verifier's settings gives one at run time.
set(QLX_ID_SERVER "" CACHE STRING
    "Signature ID Server query base (http:// or https://, ending in /); empty: none")
if(NOT QLX_ID_SERVER STREQUAL "" AND NOT QLX_ID_SERVER MATCHES "^https?://[^ \"\\]+/$")
  message(FATAL_ERROR "QLX_ID_SERVER must be empty or an http(s) URL ending in /, not '${QLX_ID_SERVER}'")
endif()
set(QLX_ID_SERVER_URL "${QLX_ID_SERVER}")

# The project's licence, as an SPDX expression (the AppStream data, the
# programs' --version and About box) and in words. LICENSE holds its text.
set(QLX_LICENSE_SPDX "Apache-2.0")
set(QLX_LICENSE_NOTICE "Licensed under the Apache License, Version 2.0.")

# The desktop application id: the name of the menu entry, of the icons and of
# the AppStream data, and the window class the verifier's windows carry (the
# menu entry's StartupWMClass). A reverse-DNS id (a domain reversed, then a name) belongs to
# whoever owns the domain; this project owns none, so the default is the
# program's own name, which is also the window class GTK would give it and
# which claims no one's domain. Give a reverse-DNS id of a domain you own here.
set(QLX_APPLICATION_ID "qlver" CACHE STRING
    "Desktop application id (menu entry, icons, AppStream id, window class)")
if(NOT QLX_APPLICATION_ID MATCHES "^[A-Za-z_][A-Za-z0-9_-]*([.][A-Za-z_][A-Za-z0-9_-]*)*$" OR QLX_APPLICATION_ID MATCHES "^.{256}")
  message(FATAL_ERROR "QLX_APPLICATION_ID must be a desktop application id (letters, digits, _ and -, parts joined by dots), not '${QLX_APPLICATION_ID}'")
endif()

set(QLX_SETTINGS_HEADER_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY ${QLX_SETTINGS_HEADER_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/qlx_settings.h.in
               ${QLX_SETTINGS_HEADER_DIR}/qlx_settings.h @ONLY)
add_library(qlx_settings INTERFACE)
target_include_directories(qlx_settings INTERFACE ${QLX_SETTINGS_HEADER_DIR})
