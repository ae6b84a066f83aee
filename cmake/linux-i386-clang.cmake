# 32-bit x86 Linux on a 64-bit Debian host: clang with -m32 (g++-multilib and libc6-dev-i386 give
# the 32-bit C and C++ runtimes, libclang-rt-14-dev the 32-bit sanitizer and libFuzzer runtimes).
# Not a cross build for CMake: the programs run here directly. The build machine's 64-bit
# libraries cannot be linked, so GoogleTest is built from Debian's sources and the optional
# OpenSSL and libxml2 references of the suite stay out.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# SSE2, as the 32-bit DLL (cmake/mingw-i686.cmake): the same vector forms are tested here.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SIZEOF_VOID_P 4)
set(VZ_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from Debian's sources" FORCE)
set(CMAKE_DISABLE_FIND_PACKAGE_OpenSSL ON CACHE BOOL "" FORCE)
set(CMAKE_DISABLE_FIND_PACKAGE_LibXml2 ON CACHE BOOL "" FORCE)
