# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (packages g++-mingw-w64-x86-64-posix).
# The -posix compilers carry the C++ threads that the tests' googletest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZU_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZU_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZU_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZU_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZU_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine when one is installed (tests, the demo's texture tool).
find_program(ZU_WINE wine)
if(ZU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZU_WINE})
endif()
