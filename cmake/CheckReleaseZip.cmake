# Run by cpack after staging the release zip, before packing it (CPACK_PRE_BUILD_SCRIPTS of
# cmake/Install.cmake): the zip goes out with both Windows builds or not at all.
#   - the MSVC-ABI DLL and its import library are there, installed from the msvc preset's build
#     tree (VZ_MSVC_BUILD_DIR of the mingw build), beside the mingw DLL;
#   - both DLLs were built with the same library key: a client's messages are coded alike
#     whichever DLL it loads, and a zip of a deployment's key never carries the development one.
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(msvc_build "${CPACK_VZ_MSVC_BUILD_DIR}")
foreach(file bin/VIVozuZar.dll lib/VIVozuZar.lib bin/VIVozuZar-mingw.dll lib/libVIVozuZar-mingw.dll.a)
  if(NOT EXISTS ${stage}/${file})
    message(FATAL_ERROR "the release zip lacks ${file}: the zip takes the MSVC-ABI DLL from the "
      "build tree of the msvc preset (VZ_MSVC_BUILD_DIR='${msvc_build}'); build that preset "
      "(cmake --preset msvc && cmake --build --preset msvc) before packaging")
  endif()
endforeach()
# The key is compiled in from generated/vz_library_key.h of each build tree.
file(READ ${CPACK_VZ_MINGW_BUILD_DIR}/generated/vz_library_key.h mingw_key)
file(READ ${msvc_build}/generated/vz_library_key.h msvc_key)
if(NOT mingw_key STREQUAL msvc_key)
  message(FATAL_ERROR "the mingw build (${CPACK_VZ_MINGW_BUILD_DIR}) and the MSVC-ABI build "
    "(${msvc_build}) use different library keys: configure both with the same "
    "VZ_LIBRARY_KEY_FILE")
endif()
