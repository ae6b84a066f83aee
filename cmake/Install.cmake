# Installation, the CMake package, the pkg-config file and the release artefacts.
#
# Installed layout (the same under any prefix, and inside the .deb and the zip):
#   include/VIVozuZar/VIVozuZar.h           the umbrella header
#   include/VIVozuZar/<folder>/<header>.h   the public headers, in the folders of the source tree
#   lib/libVIVozuZar.so.1.2.0 (+ .so.1, .so) Linux: the library, its SONAME link, the link for -l
#   bin/VIVozuZar-mingw.dll,                 Windows, the mingw build: the DLL and its import
#     lib/libVIVozuZar-mingw.dll.a             library for mingw-w64 g++ clients
#   bin/VIVozuZar.dll, lib/VIVozuZar.lib     Windows, the MSVC-ABI build: the DLL and its import
#                                            library for clients of Microsoft's compiler (the zip
#                                            carries both builds, taken from two build trees)
#   lib/cmake/VIVozuZar/                     the CMake package: find_package(VIVozuZar CONFIG)
#   lib/pkgconfig/vivozuzar.pc               the pkg-config file (relocatable: found from its own folder)
#   share/doc/VIVozuZar/                     README.md, LICENSE, CHANGELOG.md, the reference
#                                            (reference/index.html, when Doxygen is found)
#
# Clients have only include/ on their include path (set by the imported target
# VIVozuZar::VIVozuZar and by the Cflags of vivozuzar.pc) and write
#     #include <VIVozuZar/VIVozuZar.h>
# The public headers include one another relative to their own place (cmake/PublicHeaders.cmake),
# so a client's own lib/Export.h or common/QdCommon.h on its path is never taken instead.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VZ_PACKAGE_SUMMARY
  "Data dictionary, common message format, binary containers and plug-in loader for trading clients")
set(VZ_INSTALL_HEADER_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/VIVozuZar)
set(VZ_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VIVozuZar)

foreach(header IN LISTS VZ_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${VZ_INSTALL_HEADER_ROOT}/${folder}
    COMPONENT Development)
endforeach()

if(VZ_MSVC_ABI)
  # The MSVC-ABI DLL and its import library, in a component of their own: the mingw build's
  # release zip takes this component from this build tree, beside its own files. No CMake package
  # nor pkg-config file names them (the zip's are the mingw build's); a client of Microsoft's
  # compiler links VIVozuZar.lib by its name.
  install(TARGETS VIVozuZar
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT MsvcAbi
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT MsvcAbi)
else()
  install(TARGETS VIVozuZar EXPORT VIVozuZarTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()

# The command-line tool, once it is part of the build: looked for when the top folder has been
# read whole, so the folder that defines it may come before or after this file.
function(vz_install_qdtool)
  if(TARGET qdtool)
    install(TARGETS qdtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    if(NOT WIN32)
      # The installed tool finds the library of its own prefix, wherever that prefix is (Windows
      # finds the DLL beside it in bin/).
      file(RELATIVE_PATH _vz_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
      set_target_properties(qdtool PROPERTIES INSTALL_RPATH "$ORIGIN/${_vz_bin_to_lib}")
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vz_install_qdtool)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
# The reference of the public headers, share/doc/VIVozuZar/reference/ (where Doxygen is found).
include(${CMAKE_CURRENT_LIST_DIR}/Reference.cmake)

# The MSVC-ABI build stops here: its files go out in the mingw build's zip.
if(VZ_MSVC_ABI)
  include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)
  if(VZ_BUILD_TESTS)
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingTests.cmake)
  endif()
  return()
endif()

# ---- the CMake package ------------------------------------------------------------------------
install(EXPORT VIVozuZarTargets NAMESPACE VIVozuZar:: DESTINATION ${VZ_INSTALL_CMAKEDIR}
  COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VIVozuZarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VIVozuZarConfig.cmake INSTALL_DESTINATION ${VZ_INSTALL_CMAKEDIR})
# One major version keeps one ABI (the SONAME carries the major number). The version file also
# refuses a package built for another pointer size: the 32-bit DLL is not for a 64-bit client.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VIVozuZarConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VIVozuZarConfig.cmake
  ${PROJECT_BINARY_DIR}/package/VIVozuZarConfigVersion.cmake
  DESTINATION ${VZ_INSTALL_CMAKEDIR} COMPONENT Development)

# ---- pkg-config ---------------------------------------------------------------------------------
# The prefix is found from the folder of the .pc file, so the file stays right when the tree is
# installed with `cmake --install --prefix`, unpacked from the zip or moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VZ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  set(VZ_PC_PREFIX "\${pcfiledir}")
  string(REPLACE "/" ";" _vz_libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(_vz_part IN LISTS _vz_libdir_parts)
    string(APPEND VZ_PC_PREFIX "/..")
  endforeach()
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vivozuzar.pc.in ${PROJECT_BINARY_DIR}/package/vivozuzar.pc
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vivozuzar.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# ---- release artefacts: `cpack --preset linux` (.deb) and `cpack --preset mingw` (.zip) --------
set(CPACK_PACKAGE_NAME VIVozuZar)
set(CPACK_PACKAGE_VENDOR "The VIVozuZar developers")
set(CPACK_PACKAGE_CONTACT "The VIVozuZar developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VZ_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
if(WIN32)
  set(VZ_CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Release packages carry stripped binaries: no symbol table naming the library's internals.
  set(CPACK_STRIP_FILES ON)
  # The zip holds this build whole and the MSVC-ABI DLL with its import library, installed from
  # the msvc preset's build tree (its component MsvcAbi): build that tree before packaging. The
  # check after staging refuses a zip without them, or with DLLs of two different library keys.
  set(VZ_MSVC_BUILD_DIR "" CACHE PATH
    "Build tree of the MSVC-ABI DLL (preset msvc) whose DLL and import library the zip carries")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};VIVozuZar;ALL;/")
  if(VZ_MSVC_BUILD_DIR)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${VZ_MSVC_BUILD_DIR};VIVozuZar;MsvcAbi;/")
  endif()
  set(CPACK_VZ_MINGW_BUILD_DIR ${PROJECT_BINARY_DIR})
  set(CPACK_VZ_MSVC_BUILD_DIR "${VZ_MSVC_BUILD_DIR}")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CheckReleaseZip.cmake)
else()
  set(VZ_CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The VIVozuZar developers")
  # The summary is the synopsis line of the control file; this is the text below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The shared library libVIVozuZar.so, its public headers, its CMake package and its pkg-config file.")
  # The binaries are stripped with their debug information kept apart, as Debian does: the
  # library, qdtool and the Python module lose their symbol tables and debug sections (and
  # name their .debug file by a GNU debuglink), and the package vivozuzar-dbgsym (a .ddeb
  # beside the .deb) holds the debug information under /usr/lib/debug/.build-id/, where gdb
  # finds it by each binary's build ID. That split strips the files itself, so CPACK_STRIP_FILES
  # stays off here.
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  # The shlibs file names the library alone. CPack's own (CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS)
  # would look at every shared object of the package and warn about the Python module, which is
  # loaded by its path and has no SONAME to give.
  string(TOLOWER "${CPACK_PACKAGE_NAME}" _vz_deb_name)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/deb/shlibs
    CONTENT "libVIVozuZar ${PROJECT_VERSION_MAJOR} ${_vz_deb_name} (= ${PROJECT_VERSION})\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/deb/shlibs)
  find_program(VZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
  # With dpkg-shlibdeps the libraries' dependencies are found and joined to these.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VZ_PYTHON_DEB_DEPENDS}")
  if(VZ_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS libc6 libstdc++6 libgcc-s1 ${VZ_PYTHON_DEB_DEPENDS})
  endif()
  # One package for the library and what clients build with; it installs under /usr.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_GENERATOR ${VZ_CPACK_GENERATOR})
include(CPack)

# ---- the export lists and the tests of what is shipped --------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)
if(VZ_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingTests.cmake)
endif()
