# The library key: 16 bytes that every peer reading or writing enciphered items must share.
# It is a build setting, never a constant of the source tree:
#   -DVZ_LIBRARY_KEY=<15 printable characters>   the library adds the zero byte (16 bytes in all)
#   -DVZ_LIBRARY_KEY_FILE=<path>                 a file of exactly 16 bytes, any values
# Without either, a development key is used and configure says so. The key is written only into
# a generated header in the build tree; nothing prints it.
set(VZ_LIBRARY_KEY "" CACHE STRING "Library key: 15 printable ASCII characters")
set(VZ_LIBRARY_KEY_FILE "" CACHE FILEPATH "Library key: a file of exactly 16 bytes")
mark_as_advanced(VZ_LIBRARY_KEY)

set(_vz_key_hex "")
if(NOT VZ_LIBRARY_KEY_FILE STREQUAL "")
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
else()
  # Development key: fine for tests and local work, never for a deployment.
  string(HEX "VIVozuZar-dev-k" _vz_key_hex)
  string(APPEND _vz_key_hex "00")
  message(STATUS "VIVozuZar: no library key given (VZ_LIBRARY_KEY or VZ_LIBRARY_KEY_FILE); using the development key")
endif()
# The tests that compare with captures coded under the development key ask this.
if(VZ_LIBRARY_KEY_FILE STREQUAL "" AND VZ_LIBRARY_KEY STREQUAL "")
  set(VZ_DEVELOPMENT_KEY ON)
else()
  set(VZ_DEVELOPMENT_KEY OFF)
endif()

string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," _vz_key_bytes "${_vz_key_hex}")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/vz_library_key.h" CONTENT
"// Generated at configure time from the library key setting. Do not commit.\n#pragma once\nstatic const unsigned char kVzLibraryKey[16] = {${_vz_key_bytes}};\n")
unset(_vz_key_hex)
unset(_vz_key_bytes)
