# The ABI client and the DLLs it loads, as targets of the project that includes this file: the
# msvc build (tests/msvc/CMakeLists.txt, against the DLL it builds) and the package test's client
# project (tests/msvc/zip-client/, against the DLL of the unpacked release zip). Both give
# VIVozuZar::VIVozuZar and the runtime targets of cmake/MsvcRuntime.cmake; the modules go to
# VZ_ABI_MODULE_DIR.
get_filename_component(_vz_abi_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(VZ_ABI_MODULE_DIR ${CMAKE_CURRENT_BINARY_DIR}/modules)

# A business and a function-handler module for the loader, built in the same mode. They hold no
# C runtime at all (no entry point, nothing to initialise).
foreach(module IN ITEMS "fem_full;BusinessModule" "fhm_full;HandlerModule")
  list(GET module 0 name)
  list(GET module 1 source)
  add_library(vz_abi_module_${name} MODULE ${_vz_abi_root}/tests/fixtures/modules/${source}.cpp)
  target_link_libraries(vz_abi_module_${name} PRIVATE vz_warnings vz_msvc_imports)
  target_link_options(vz_abi_module_${name} PRIVATE "SHELL:-Xlinker /noentry")
  set_target_properties(vz_abi_module_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${VZ_ABI_MODULE_DIR} RUNTIME_OUTPUT_DIRECTORY ${VZ_ABI_MODULE_DIR})
endforeach()
# A DLL on the DLL runtime of platform/msvc, whose static object the client watches.
add_library(vz_runtime_module MODULE ${CMAKE_CURRENT_LIST_DIR}/RuntimeModule.cpp)
target_link_libraries(vz_runtime_module PRIVATE vz_warnings vz_msvc_dll)
set_target_properties(vz_runtime_module PROPERTIES PREFIX "" OUTPUT_NAME runtime_module
  LIBRARY_OUTPUT_DIRECTORY ${VZ_ABI_MODULE_DIR} RUNTIME_OUTPUT_DIRECTORY ${VZ_ABI_MODULE_DIR})

add_executable(vz_abi_client ${CMAKE_CURRENT_LIST_DIR}/AbiClient.cpp)
target_link_libraries(vz_abi_client PRIVATE VIVozuZar::VIVozuZar vz_msvc_program vz_warnings)
add_dependencies(vz_abi_client vz_abi_module_fem_full vz_abi_module_fhm_full vz_runtime_module)
# Not optimised: each member it names, an inline one of the headers included, is then called
# through the DLL's export, not through the header's copy inlined, so the program's import table
# is the list of what it reaches (the test abi_client_reach compares it with the export list).
target_compile_options(vz_abi_client PRIVATE -O0)
unset(_vz_abi_root)
