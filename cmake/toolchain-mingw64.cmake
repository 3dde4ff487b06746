# Cross-build for Windows x86-64 with Debian's MinGW-w64, posix-thread
# variant (the win32-thread variant has no std::thread or std::mutex).
#
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#     -DTRACKERCOMP_TINYXML_SOURCE_DIR=<unpacked tinyxml source package>
#
# scripts/test-windows fetches the TinyXML sources and drives the whole
# build; cmake/windows/target-deps.cmake builds TinyXML and GoogleTest for
# the target inside the project.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRACKERCOMP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRACKERCOMP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRACKERCOMP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRACKERCOMP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TRACKERCOMP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C99/POSIX printf and scanf of the MinGW runtime instead of msvcrt's, so
# that numbers are formatted and parsed exactly as on Linux (msvcrt writes
# three exponent digits, "1e-005"). Every target gets it, TinyXML and
# GoogleTest included.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# The GCC, C++ and winpthread runtimes linked in statically: the DLL and the
# test programs then need no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (ctest, gtest discovery).
find_program(TRACKERCOMP_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(TRACKERCOMP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRACKERCOMP_WINE})
endif()

# The target's TinyXML and GoogleTest, set up right after project(trackercomp).
set(CMAKE_PROJECT_trackercomp_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/windows/target-deps.cmake)
