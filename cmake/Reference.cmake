# The reference: browsable HTML made by Doxygen from the public headers' own /// comments, with the
# README as its front page and the C interface beside the C++ classes (docs/reference/Doxyfile.in).
# It is built with the library wherever Doxygen is found (Debian: doxygen), and every Doxygen
# warning fails the build: a public declaration without a comment, a comment Doxygen cannot read.
# Installed under share/doc/VIVozuZar/reference/ and shipped in the .deb and the zip.
option(VZ_BUILD_REFERENCE "Build the HTML reference of the public headers with Doxygen" ON)
if(NOT VZ_BUILD_REFERENCE)
  message(STATUS "Reference: left out, VZ_BUILD_REFERENCE is OFF")
  return()
endif()
if(VZ_SANITIZE OR VZ_TSAN)
  message(STATUS "Reference: left out, a sanitizer build is not shipped")
  return()
endif()
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Reference: left out, doxygen not found (doxygen)")
  return()
endif()
message(STATUS "Reference: built (Doxygen ${DOXYGEN_VERSION}, warnings are errors)")

# The headers a client includes, less the two that only forward to another under an older name.
set(VZ_REFERENCE_HEADERS ${VZ_PUBLIC_HEADERS})
list(REMOVE_ITEM VZ_REFERENCE_HEADERS lib/VIVozuZar.h lib/vivozuzar_c.h)
list(TRANSFORM VZ_REFERENCE_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/)
set(VZ_REFERENCE_DIR ${PROJECT_BINARY_DIR}/reference)
list(JOIN VZ_REFERENCE_HEADERS " " VZ_REFERENCE_INPUT)
string(PREPEND VZ_REFERENCE_INPUT "${PROJECT_SOURCE_DIR}/README.md ")
configure_file(${PROJECT_SOURCE_DIR}/docs/reference/Doxyfile.in ${VZ_REFERENCE_DIR}/Doxyfile @ONLY)

# The stamp is written only when Doxygen succeeded, so a failed reference is built again.
add_custom_command(OUTPUT ${VZ_REFERENCE_DIR}/reference.stamp
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${VZ_REFERENCE_DIR}/html
  COMMAND Doxygen::doxygen ${VZ_REFERENCE_DIR}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E touch ${VZ_REFERENCE_DIR}/reference.stamp
  DEPENDS ${VZ_REFERENCE_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/README.md ${VZ_REFERENCE_HEADERS}
  WORKING_DIRECTORY ${VZ_REFERENCE_DIR}
  COMMENT "Building the reference with Doxygen (a warning fails the build)"
  VERBATIM)
add_custom_target(reference ALL DEPENDS ${VZ_REFERENCE_DIR}/reference.stamp)
install(DIRECTORY ${VZ_REFERENCE_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference
  COMPONENT Runtime)
set(VZ_REFERENCE_BUILT ON)

if(VZ_BUILD_TESTS)
  add_test(NAME reference_refuses_undocumented COMMAND ${CMAKE_COMMAND}
    -DDOXYGEN=$<TARGET_FILE:Doxygen::doxygen> -DDOXYFILE=${VZ_REFERENCE_DIR}/Doxyfile
    -DWORK=${CMAKE_BINARY_DIR}/reference-test
    -P ${PROJECT_SOURCE_DIR}/tests/fixtures/reference/run-undocumented.cmake)
endif()
