# Cross build of the 32-bit Windows DLL with Microsoft's C++ ABI (names, vtables, exceptions and
# run-time type information as Microsoft's compiler lays them out), for clients built with that
# compiler; tests run under Wine.
#
# clang targets i686-pc-windows-msvc and lld-link links. Debian has no Microsoft headers nor
# runtime, so the build stands on what it has:
#   - the C runtime's headers are mingw-w64's, read in UCRT mode (the functions then are those
#     of ucrtbase.dll, the C runtime of every supported Windows);
#   - the few C++ headers the library includes (<new>, <memory>, <vector>, <algorithm>, ...) are
#     libc++'s, header-only parts alone: nothing of libc++ is linked;
#   - the import libraries (ucrtbase, kernel32, user32, ntdll) are made by llvm-dlltool from the
#     .def files of platform/msvc/, which name only what the DLL and its test programs call;
#   - the static part of Microsoft's runtime (operator new and delete, the DLL entry running the
#     static initialisers, the atexit list, thread-safe statics, ...) is platform/msvc/.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VZ_MSVC_ABI ON)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
# No program links before the runtime of platform/msvc/ is built: the compiler checks compile
# only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No libraries by default (CMake would name the Windows SDK's, which are not there): each target
# links the import libraries of cmake/MsvcRuntime.cmake.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
find_program(CMAKE_LINKER NAMES lld-link REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib REQUIRED)
find_program(VZ_DLLTOOL NAMES llvm-dlltool REQUIRED)
find_program(CMAKE_OBJDUMP NAMES llvm-objdump REQUIRED)

get_filename_component(_vz_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VZ_LIBCXX_INCLUDE /usr/lib/llvm-14/include/c++/v1 CACHE PATH "libc++'s headers")
set(VZ_MINGW_INCLUDE /usr/i686-w64-mingw32/include CACHE PATH "mingw-w64's C runtime headers")
# -fgnuc-version: mingw-w64's headers take their GNU forms (attributes after declarators);
# _X86_: their 32-bit x86 definitions, which mingw's own compiler announces. The libc++ macros:
# its own exception and type_info classes (Microsoft's vcruntime headers are not there), no
# dllimport on its declarations and no use of its compiled instantiations (none is linked).
# SSE2 as the mingw DLL (cmake/mingw-i686.cmake).
set(_vz_flags "-fgnuc-version=4.2.1 -D_X86_=1 -D_UCRT -D__MSVCRT_VERSION__=0xE00 -msse2 -mfpmath=sse")
string(APPEND _vz_flags " -isystem ${_vz_root}/platform/msvc/include -isystem ${VZ_LIBCXX_INCLUDE}")
string(APPEND _vz_flags " -isystem ${VZ_MINGW_INCLUDE}")
set(CMAKE_C_FLAGS_INIT "${_vz_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_vz_flags} -D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS -D_LIBCPP_DISABLE_EXTERN_TEMPLATE")
unset(_vz_flags)
unset(_vz_root)

include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
