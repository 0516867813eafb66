# Shared helpers for the subsystem folders.

# Where the independent reference files live (beside the checkout); tests skip
# their cases with a clear message when the folder is absent.
set(QLX_REFERENCE_DIR "${CMAKE_SOURCE_DIR}/../shared/reference"
    CACHE PATH "Folder of reference signed files with manifest.json")

# The one LeakSanitizer suppressions file, for the window tests and the
# programs they start (what GTK keeps to the end of a process).
set(QLX_LSAN_SUPPRESSIONS "${CMAKE_SOURCE_DIR}/testing/lsan.supp")

# qlx_add_test(NAME SOURCES a.cpp b.cpp [POSIX_SOURCES c.cpp] [WINDOWS_SOURCES d.cpp]
#              [NOT_ON_WINDOWS Suite.Case ...] LIBS lib1 lib2 [LABELS l] [PREFIX p.])
# One GoogleTest program, run through CTest. Every test program links
# qlx_testmain, which gives each process its own temporary world (HOME,
# registry folder, temporary folder, XDG folders) so that no test ever touches
# the real user's settings. Tests labelled gui run with the LeakSanitizer
# suppressions. POSIX_SOURCES are the cases of what the POSIX side does on
# its own (signals, permission bits, the registry's files); WINDOWS_SOURCES
# those of the Windows side: each is built on its system only. Window tests
# (LABELS gui) are Linux's unless WINDOWS_TOO says they run under Wine as
# well (scripts/test-windows.sh gives them an X server). NOT_ON_WINDOWS
# names the cases of a shared source that hold for POSIX only (the caller
# says why); the Windows run leaves them out.
function(qlx_add_test name)
  if(NOT QLX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "WINDOWS_TOO" "TIMEOUT;PREFIX" "SOURCES;POSIX_SOURCES;WINDOWS_SOURCES;NOT_ON_WINDOWS;LIBS;LABELS" ${ARGN})
  if(WIN32)
    list(APPEND T_SOURCES ${T_WINDOWS_SOURCES})
  else()
    list(APPEND T_SOURCES ${T_POSIX_SOURCES})
  endif()
  # The window tests are made on Windows where they say WINDOWS_TOO.
  if(NOT T_SOURCES OR (WIN32 AND "gui" IN_LIST T_LABELS AND NOT T_WINDOWS_TOO))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qlx_testmain)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if("gui" IN_LIST T_LABELS)
    list(APPEND props ENVIRONMENT "LSAN_OPTIONS=suppressions=${QLX_LSAN_SUPPRESSIONS}")
  endif()
  # Under Wine each process start costs seconds: on Windows one CTest test
  # runs a whole test program.
  if(WIN32)
    set(filter)
    if(T_NOT_ON_WINDOWS)
      list(JOIN T_NOT_ON_WINDOWS ":" skipped)
      set(filter "--gtest_filter=-${skipped}")
    endif()
    add_test(NAME ${T_PREFIX}${name} COMMAND ${name} ${filter})
    # Window tests share the one screen (its input, its resolution): one at a time.
    if("gui" IN_LIST T_LABELS)
      list(APPEND props RESOURCE_LOCK qlx_windows_screen)
    endif()
    set_tests_properties(${T_PREFIX}${name} PROPERTIES ${props})
    return()
  endif()
  # PREFIX keeps apart the names of one test source built twice.
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# qlx_add_fuzz(NAME SOURCES a.cpp... [LIBS lib...] [INSTRUMENT lib...])
# One libFuzzer program, built only with -DQLX_FUZZ=ON and clang, run by hand
# (never by CI). Each library named in INSTRUMENT is compiled once more, as
# <lib>_fuzz, with coverage instrumentation and the sanitizers, and linked in
# its place, so that the fuzzer sees inside the code it exercises while the
# ordinary build of that library stays as it is. LIBS are linked as they are.
function(qlx_add_fuzz name)
  if(NOT QLX_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QLX_FUZZ needs clang (CC=clang CXX=clang++) for libFuzzer")
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INSTRUMENT" ${ARGN})
  set(flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g)
  set(linked)
  foreach(lib IN LISTS F_INSTRUMENT)
    if(NOT TARGET ${lib}_fuzz)
      get_target_property(src ${lib} SOURCES)
      get_target_property(dir ${lib} SOURCE_DIR)
      get_target_property(deps ${lib} LINK_LIBRARIES)
      set(abs)
      foreach(s IN LISTS src)
        if(IS_ABSOLUTE "${s}")
          list(APPEND abs "${s}")
        else()
          list(APPEND abs "${dir}/${s}")
        endif()
      endforeach()
      add_library(${lib}_fuzz STATIC ${abs})
      target_compile_options(${lib}_fuzz PRIVATE ${flags})
      if(deps)
        target_link_libraries(${lib}_fuzz PUBLIC ${deps})
      endif()
      foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
        get_target_property(val ${lib} ${prop})
        if(val)
          set_property(TARGET ${lib}_fuzz APPEND PROPERTY ${prop} ${val})
        endif()
      endforeach()
    endif()
    list(APPEND linked ${lib}_fuzz)
  endforeach()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                         -fno-sanitize-recover=undefined -g)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${linked} ${F_LIBS})
endfunction()

# qlx_wx: the wxWidgets settings (headers, definitions, flags, libraries) in
# one place, for the gui/ folders and the programs with a window; qlx_wx_html
# adds the HTML help. Found on first use, so that a build of folders without
# a window never looks for wxWidgets.
function(qlx_use_wx)
  if(TARGET qlx_wx)
    return()
  endif()
  find_package(wxWidgets REQUIRED COMPONENTS core base)
  add_library(qlx_wx INTERFACE)
  target_include_directories(qlx_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(qlx_wx INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(qlx_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(qlx_wx INTERFACE ${wxWidgets_LIBRARIES})
  if(WIN32)
    target_compile_options(qlx_wx INTERFACE
      $<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/platform/gui/wx_win32_prologue.h>)
  endif()
  find_package(wxWidgets REQUIRED COMPONENTS html core base)
  add_library(qlx_wx_html INTERFACE)
  target_link_libraries(qlx_wx_html INTERFACE qlx_wx ${wxWidgets_LIBRARIES})
endfunction()
