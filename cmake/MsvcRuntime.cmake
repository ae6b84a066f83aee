# The runtime of the MSVC-ABI build (cmake/msvc-i686.cmake): the import libraries made from the
# .def files of platform/msvc/, and the static runtime that a DLL or program built by
# Microsoft's compiler would take from its own libraries. Targets:
#   vz_msvc_imports  the import libraries (ucrtbase, kernel32, user32, ntdll) and the linker
#                    settings of every image of the build
#   vz_msvc_dll      the DLL's runtime objects: its entry, the static initialisers, its atexit list
#   vz_msvc_program  a console program's: its entry, argc/argv, printf
# The source tree is found from this file, so that a client project of the installed DLL (the
# package test's) builds the same runtime.
get_filename_component(VZ_MSVC_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(VZ_MSVC_DIR ${VZ_MSVC_SOURCE_ROOT}/platform/msvc)
set(VZ_MSVC_IMPORT_DIR ${PROJECT_BINARY_DIR}/msvc-imports)
set(_vz_import_libs "")
foreach(dll IN ITEMS ucrtbase kernel32 user32 ntdll)
  set(lib ${VZ_MSVC_IMPORT_DIR}/${dll}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VZ_MSVC_IMPORT_DIR}
    COMMAND ${VZ_DLLTOOL} -m i386 -k -d ${VZ_MSVC_DIR}/${dll}.def -l ${lib}
    DEPENDS ${VZ_MSVC_DIR}/${dll}.def VERBATIM
    COMMENT "Import library ${dll}.lib")
  list(APPEND _vz_import_libs ${lib})
endforeach()
add_custom_target(vz_msvc_import_libs DEPENDS ${_vz_import_libs})

add_library(vz_msvc_imports INTERFACE)
add_dependencies(vz_msvc_imports vz_msvc_import_libs)
target_link_libraries(vz_msvc_imports INTERFACE ${_vz_import_libs})
# Only the libraries named here: the objects' own requests for Microsoft's libraries (libcmt,
# msvcrt, oldnames), which are not there, are ignored.
target_link_options(vz_msvc_imports INTERFACE "SHELL:-Xlinker /nodefaultlib")
unset(_vz_import_libs)

# The parts of the runtime that every image takes (Runtime.cpp, ThreadStatics.c, LoadConfig.c),
# compiled once for each kind of image.
set(_vz_runtime_common ${VZ_MSVC_DIR}/Runtime.cpp ${VZ_MSVC_DIR}/ThreadStatics.c
  ${VZ_MSVC_DIR}/LoadConfig.c)
add_library(vz_msvc_dll OBJECT ${_vz_runtime_common} ${VZ_MSVC_DIR}/DllEntry.cpp)
add_library(vz_msvc_program OBJECT ${_vz_runtime_common} ${VZ_MSVC_DIR}/ProgramEntry.c)
foreach(runtime IN ITEMS vz_msvc_dll vz_msvc_program)
  target_include_directories(${runtime} PRIVATE ${VZ_MSVC_SOURCE_ROOT})
  set_target_properties(${runtime} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_link_libraries(${runtime} PRIVATE vz_warnings)
  target_link_libraries(${runtime} INTERFACE vz_msvc_imports)
endforeach()
unset(_vz_runtime_common)
