# Shared helpers for the subsystem folders.

# Where the independent reference files live (beside the checkout); tests skip
# their cases with a clear message when the folder is absent.
set(QLX_REFERENCE_DIR "${CMAKE_SOURCE_DIR}/../shared/reference"
    CACHE PATH "Folder of reference signed files with manifest.json")

# qlx_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l])
# One GoogleTest program, run through CTest. Every test program links
# qlx_testmain, which gives each process its own temporary world (HOME,
# registry folder, temporary folder, XDG folders) so that no test ever touches
# the real user's settings.
function(qlx_add_test name)
  if(NOT QLX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qlx_testmain)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
