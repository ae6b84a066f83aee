# Tests of what the library ships: the consumer test (install, then build and run a client with
# find_package and with pkg-config) and the release artefact test (cpack, then the archive's
# contents). A sanitizer build (ASan, TSan) is not shipped and skips them.
if(VZ_SANITIZE OR VZ_TSAN)
  return()
endif()
# The MSVC-ABI DLL goes out in the mingw build's zip: the package test of the mingw build tries
# it from there, with its ABI client and C client; its other tests are those of tests/msvc/.
if(VZ_MSVC_ABI)
  return()
endif()

find_program(VZ_PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(_vz_wine_args "")
if(CMAKE_CROSSCOMPILING)
  set(_vz_wine_args -DWINE=${VZ_WINE} -DWINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix)
endif()
string(REPLACE ";" "," _vz_headers "${VZ_PUBLIC_HEADERS}")
set(_vz_consumer_args -DBUILD_DIR=${CMAKE_BINARY_DIR} -DHEADERS=${_vz_headers}
  -DOBJDUMP=${CMAKE_OBJDUMP} -DREADELF=${CMAKE_READELF} -DQDTOOL=$<TARGET_EXISTS:qdtool> -DREFERENCE=$<BOOL:${VZ_REFERENCE_BUILT}>
  -DVERSION=${PROJECT_VERSION} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
  -DCXX=${CMAKE_CXX_COMPILER} -DCC=${CMAKE_C_COMPILER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DC_CLIENT_KEY=$<IF:$<BOOL:${VZ_DEVELOPMENT_KEY}>,dev-key,own-key> -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
  -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE} -DPKG_CONFIG=${VZ_PKG_CONFIG} ${_vz_wine_args})
if(WIN32)
  # The zip's DLL for clients of Microsoft's compiler comes from this build tree.
  list(APPEND _vz_consumer_args -DMSVC_BUILD_DIR=${VZ_MSVC_BUILD_DIR})
endif()
set(_vz_consumer_script ${PROJECT_SOURCE_DIR}/tests/fixtures/consumer/run-consumer.cmake)

# Installed with `cmake --install` into a fresh prefix.
add_test(NAME consumer COMMAND ${CMAKE_COMMAND} ${_vz_consumer_args}
  -DWORK=${CMAKE_BINARY_DIR}/consumer -P ${_vz_consumer_script})
# Unpacked from the release artefact: the .deb on Linux, the zip on Windows.
add_test(NAME package COMMAND ${CMAKE_COMMAND} ${_vz_consumer_args}
  -DWORK=${CMAKE_BINARY_DIR}/package-test -DCPACK=${CMAKE_CPACK_COMMAND}
  -DGENERATOR_PACKAGE=${VZ_CPACK_GENERATOR} -P ${_vz_consumer_script})
# They install a build that may use the development key, which they ask for by name.
set_tests_properties(consumer package PROPERTIES TIMEOUT 600 ENVIRONMENT VZ_ALLOW_DEVELOPMENT_KEY=1)
if(CMAKE_CROSSCOMPILING)
  # Wine programs of the suite take turns in the one prefix.
  set_tests_properties(consumer package PROPERTIES RESOURCE_LOCK wine)
endif()
unset(_vz_wine_args)
unset(_vz_consumer_args)
unset(_vz_consumer_script)
unset(_vz_headers)
