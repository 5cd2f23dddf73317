# Cross build of the 32-bit Windows target with mingw-w64 (i686), tested under
# Wine: cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(Z32_MINGW_PREFIX i686-w64-mingw32)
# The POSIX thread model gives the tests std::thread and std::mutex; the
# product links its runtime statically, so the threading library adds no DLL.
find_program(Z32_MINGW_CXX NAMES ${Z32_MINGW_PREFIX}-g++-posix ${Z32_MINGW_PREFIX}-g++ REQUIRED)
find_program(Z32_MINGW_CC NAMES ${Z32_MINGW_PREFIX}-gcc-posix ${Z32_MINGW_PREFIX}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${Z32_MINGW_CC})
set(CMAKE_CXX_COMPILER ${Z32_MINGW_CXX})
set(CMAKE_RC_COMPILER ${Z32_MINGW_PREFIX}-windres)
find_program(Z32_DLLTOOL ${Z32_MINGW_PREFIX}-dlltool REQUIRED)
find_program(Z32_OBJDUMP ${Z32_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${Z32_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and add_test run the programs through Wine.
find_program(Z32_WINE NAMES wine)
if(Z32_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${Z32_WINE})
endif()
