# Build settings: values that are built into the programs but belong to the
# deployment, not to the code. Each is defined here once; code reads them from
# the generated header qlx_settings.h.

# The initialisation vector of DES in CBC mode (16 hexadecimal digits, byte 0
# first). Every authentication code the system writes or checks depends on it.
set(QLX_DES_IV "514C585452555354" CACHE STRING
    "DES CBC initialisation vector (16 hex digits, byte 0 first)")
if(NOT QLX_DES_IV MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
  message(FATAL_ERROR "QLX_DES_IV must be 16 hexadecimal digits, not '${QLX_DES_IV}'")
endif()
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " QLX_DES_IV_BYTES "${QLX_DES_IV}")

set(QLX_SETTINGS_HEADER_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY ${QLX_SETTINGS_HEADER_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/qlx_settings.h.in
               ${QLX_SETTINGS_HEADER_DIR}/qlx_settings.h @ONLY)
add_library(qlx_settings INTERFACE)
target_include_directories(qlx_settings INTERFACE ${QLX_SETTINGS_HEADER_DIR})
