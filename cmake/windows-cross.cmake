# What the two cross builds of the 32-bit Windows DLL share (cmake/mingw-i686.cmake and
# cmake/msvc-i686.cmake): libraries, headers and packages are found under mingw-w64's target root
# only, never the build machine's; programs are the build machine's; the tests run under Wine.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VZ_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VZ_WINE})
