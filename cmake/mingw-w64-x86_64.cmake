# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# variant, so that std::thread and std::mutex work). The C++ runtime and
# winpthread are linked statically: a program needs only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QLX_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QLX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QLX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QLX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QLX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Unicode Windows headers: the W functions are the only ones used.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Programs built for Windows run under Wine here (tests, end-to-end checks).
find_program(QLX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QLX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QLX_WINE})
endif()
