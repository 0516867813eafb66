# Build settings: values that are built into the programs but belong to the
# deployment, not to the code. Each is defined here once; code reads them from
# the generated header qlx_settings.h.
set(QLX_SETTINGS_HEADER_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY ${QLX_SETTINGS_HEADER_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/qlx_settings.h.in
               ${QLX_SETTINGS_HEADER_DIR}/qlx_settings.h @ONLY)
add_library(qlx_settings INTERFACE)
target_include_directories(qlx_settings INTERFACE ${QLX_SETTINGS_HEADER_DIR})
