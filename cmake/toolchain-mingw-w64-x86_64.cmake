# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour).
# Everything is linked statically, so the programs need no MinGW DLLs at run
# time; CTest runs them under Wine (wine64) when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(AMPERTRACE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AMPERTRACE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AMPERTRACE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${AMPERTRACE_MINGW_TRIPLET}-windres)

# Look for libraries and headers in the cross tree only, for programs on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${AMPERTRACE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package puts its loader outside PATH.
find_program(AMPERTRACE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(AMPERTRACE_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${AMPERTRACE_WINE64})
endif()
