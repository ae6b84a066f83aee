# The library key: 16 bytes that every peer reading or writing enciphered items must share.
# It is a build setting, never a constant of the source tree:
#   -DVZ_LIBRARY_KEY_FILE=<path>                 a file of exactly 16 bytes, any values: the way
#                                                for a deployment
#   -DVZ_LIBRARY_KEY=<15 printable characters>   the library adds the zero byte (16 bytes in all);
#                                                taken out of the cache at once and kept in the
#                                                build tree's generated/ folder instead, so that
#                                                CMakeCache.txt never holds it
# Without either, a development key is used and configure says so; `cmake --install` and cpack
# then refuse to install the library unless the development key is asked for by name
# (-DVZ_ALLOW_DEVELOPMENT_KEY=ON, or VZ_ALLOW_DEVELOPMENT_KEY=1 in the environment of the
# install), so that no package carries it by accident. The key is written only into the build
# tree; nothing prints it.
set(VZ_LIBRARY_KEY "" CACHE STRING "Library key: 15 printable ASCII characters (not kept in the cache)")
set(VZ_LIBRARY_KEY_FILE "" CACHE FILEPATH "Library key: a file of exactly 16 bytes")
option(VZ_ALLOW_DEVELOPMENT_KEY "Install and package a library built with the development key" OFF)
mark_as_advanced(VZ_LIBRARY_KEY)

# A key of 15 characters given earlier, in hex: reused by a later configure of this build tree.
set(_vz_kept_key ${PROJECT_BINARY_DIR}/generated/vz_library_key.hex)
set(_vz_key_hex "")
if(NOT VZ_LIBRARY_KEY_FILE STREQUAL "")
  file(REMOVE ${_vz_kept_key})
  if(NOT EXISTS "${VZ_LIBRARY_KEY_FILE}")
    message(FATAL_ERROR "VZ_LIBRARY_KEY_FILE names no file")
  endif()
  file(SIZE "${VZ_LIBRARY_KEY_FILE}" _vz_key_size)
  if(NOT _vz_key_size EQUAL 16)
    message(FATAL_ERROR "VZ_LIBRARY_KEY_FILE must hold exactly 16 bytes")
  endif()
  file(READ "${VZ_LIBRARY_KEY_FILE}" _vz_key_hex HEX)
  # A new key file must reach the library on the next build, not only on a fresh configure.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VZ_LIBRARY_KEY_FILE}")
elseif(NOT VZ_LIBRARY_KEY STREQUAL "")
  string(LENGTH "${VZ_LIBRARY_KEY}" _vz_key_len)
  if(NOT _vz_key_len EQUAL 15 OR NOT VZ_LIBRARY_KEY MATCHES "^[ -~]+$")
    message(FATAL_ERROR "VZ_LIBRARY_KEY must be 15 printable ASCII characters")
  endif()
  string(HEX "${VZ_LIBRARY_KEY}" _vz_key_hex)
  string(APPEND _vz_key_hex "00")
  file(WRITE ${_vz_kept_key} "${_vz_key_hex}")
  file(CHMOD ${_vz_kept_key} PERMISSIONS OWNER_READ OWNER_WRITE)
  unset(VZ_LIBRARY_KEY CACHE)
  unset(VZ_LIBRARY_KEY)
  set(VZ_LIBRARY_KEY "" CACHE STRING "Library key: 15 printable ASCII characters (not kept in the cache)")
  message(STATUS "VIVozuZar: the library key given with VZ_LIBRARY_KEY is kept in generated/ of the build tree, not in CMakeCache.txt; VZ_LIBRARY_KEY_FILE is the way for a deployment")
elseif(EXISTS ${_vz_kept_key})
  file(READ ${_vz_kept_key} _vz_key_hex)
  message(STATUS "VIVozuZar: using the library key given with VZ_LIBRARY_KEY before (kept in generated/)")
else()
  # Development key: fine for tests and local work, never for a deployment.
  string(HEX "VIVozuZar-dev-k" _vz_key_hex)
  string(APPEND _vz_key_hex "00")
  message(STATUS "VIVozuZar: no library key given (VZ_LIBRARY_KEY or VZ_LIBRARY_KEY_FILE); using the development key")
endif()
# The tests that compare with captures coded under the development key ask this.
if(VZ_LIBRARY_KEY_FILE STREQUAL "" AND NOT EXISTS ${_vz_kept_key})
  set(VZ_DEVELOPMENT_KEY ON)
  set(_vz_development_key 1)
else()
  set(VZ_DEVELOPMENT_KEY OFF)
  set(_vz_development_key 0)
endif()

string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," _vz_key_bytes "${_vz_key_hex}")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/vz_library_key.h" CONTENT
"// Generated at configure time from the library key setting. Do not commit.\n#pragma once\nstatic const unsigned char kVzLibraryKey[16] = {${_vz_key_bytes}};\n// 1: the development key of the source tree, never for a deployment.\nstatic const int kVzDevelopmentKey = ${_vz_development_key};\n")
# A library built with the development key is installed and packaged
# only when that is asked for by name: at configure time, or in the environment of the install
# (the suite's installation tests do so). Declared before every other install rule (this file is
# read before any folder that installs), so nothing is installed before the refusal.
if(VZ_DEVELOPMENT_KEY AND NOT VZ_ALLOW_DEVELOPMENT_KEY)
  install(CODE "
    if(NOT \"\$ENV{VZ_ALLOW_DEVELOPMENT_KEY}\")
      message(FATAL_ERROR \"VIVozuZar: this build uses the development key of the source tree, \"
        \"which is for tests only: configure with -DVZ_LIBRARY_KEY_FILE=<16-byte key file> for a \"
        \"deployment, or ask for the development key by name with -DVZ_ALLOW_DEVELOPMENT_KEY=ON \"
        \"(or VZ_ALLOW_DEVELOPMENT_KEY=1 in the environment of the install)\")
    endif()" ALL_COMPONENTS)
endif()

unset(_vz_key_hex)
unset(_vz_kept_key)
unset(_vz_development_key)
unset(_vz_key_bytes)
