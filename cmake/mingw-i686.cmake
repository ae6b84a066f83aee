# Cross build of the 32-bit Windows DLL with the i686 mingw-w64 toolchain; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The posix-thread flavour gives std::thread and std::mutex to the tests; everything is linked
# statically, so no mingw runtime DLL has to be found at run time.
find_program(VZ_MINGW_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++ REQUIRED)
find_program(VZ_MINGW_CC NAMES i686-w64-mingw32-gcc-posix i686-w64-mingw32-gcc REQUIRED)
set(CMAKE_C_COMPILER ${VZ_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VZ_MINGW_CXX})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# The DLL needs a processor with SSE2, which every processor that a supported Windows runs on
# has: the message paths take their 16-byte forms, and floating point runs in SSE registers.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
