# The export table of the shared library is part of its contract: the names it exports are listed,
# one file per target, in cmake/exports-<target>.txt, and the test `export_list` compares the
# built library with its list. An export added or lost is then always a deliberate change, made
# by regenerating the list and committing it with the code:
#     cmake --build --preset linux --target update-export-lists      (cmake/exports-linux.txt)
#     cmake --build --preset mingw --target update-export-lists      (cmake/exports-mingw.txt)
#     cmake --build --preset msvc --target update-export-lists       (cmake/exports-msvc.txt)
#     bash tools/update-export-lists.sh                               (all three)

if(WIN32 AND NOT VZ_MSVC_ABI)
  # Without this, a mingw DLL with no dllexport at all exports every global symbol, the static
  # runtime's included; with it, only the names marked VIVOZUZAR_API are exported.
  target_link_options(VIVozuZar PRIVATE -Wl,--exclude-all-symbols)
endif()

# The lists belong to the release toolchains: g++ on Linux, i686 mingw-w64 and clang in MSVC
# mode for Windows. A clang or sanitizer build for Linux emits a few names of its own and is not
# compared.
set(VZ_EXPORT_LIST "")
if(VZ_MSVC_ABI)
  # The names are Microsoft's decorated ones; llvm-undname gives their readable form.
  set(VZ_EXPORT_LIST ${PROJECT_SOURCE_DIR}/cmake/exports-msvc.txt)
  set(VZ_EXPORT_FORMAT pe)
  find_program(VZ_PE_OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
  set(VZ_EXPORT_TOOL ${VZ_PE_OBJDUMP})
  set(VZ_EXPORT_PRESET msvc)
  find_program(VZ_CXXFILT NAMES llvm-undname)
  set(VZ_EXPORT_FORBID "^_Z")
elseif(WIN32)
  set(VZ_EXPORT_LIST ${PROJECT_SOURCE_DIR}/cmake/exports-mingw.txt)
  set(VZ_EXPORT_FORMAT pe)
  set(VZ_EXPORT_TOOL ${CMAKE_OBJDUMP})
  set(VZ_EXPORT_PRESET mingw)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VZ_SANITIZE)
  set(VZ_EXPORT_LIST ${PROJECT_SOURCE_DIR}/cmake/exports-linux.txt)
  set(VZ_EXPORT_FORMAT elf)
  set(VZ_EXPORT_TOOL ${CMAKE_NM})
  set(VZ_EXPORT_PRESET linux)
endif()

if(VZ_EXPORT_LIST)
  find_program(VZ_CXXFILT NAMES c++filt)
  set(_vz_export_args -DLIB=$<TARGET_FILE:VIVozuZar> -DLIST=${VZ_EXPORT_LIST}
    -DFORMAT=${VZ_EXPORT_FORMAT} -DTOOL=${VZ_EXPORT_TOOL} -DPRESET=${VZ_EXPORT_PRESET}
    "-DFORBID=${VZ_EXPORT_FORBID}")
  add_custom_target(update-export-lists
    COMMAND ${CMAKE_COMMAND} -DMODE=update ${_vz_export_args} -DCXXFILT=${VZ_CXXFILT}
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckExportList.cmake
    DEPENDS VIVozuZar VERBATIM
    COMMENT "Writing the export table of the library into ${VZ_EXPORT_LIST}")
  if(VZ_BUILD_TESTS)
    add_test(NAME export_list COMMAND ${CMAKE_COMMAND} -DMODE=check ${_vz_export_args}
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckExportList.cmake)
    # The comparison itself: a list naming what the library does not export must be refused,
    # and the refusal must name it.
    add_test(NAME export_list_refuses_a_wrong_list COMMAND ${CMAKE_COMMAND} -DMODE=check
      ${_vz_export_args} -DLIST=${PROJECT_SOURCE_DIR}/tests/fixtures/exports-wrong.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckExportList.cmake)
    set_tests_properties(export_list_refuses_a_wrong_list PROPERTIES PASS_REGULAR_EXPRESSION
      "listed, not exported: vz_no_such_export.*update-export-lists")
    if(VZ_EXPORT_FORBID)
      # The check of the names' form refuses, naming it, a name of the form it is given.
      add_test(NAME export_list_refuses_a_forbidden_form COMMAND ${CMAKE_COMMAND} -DMODE=check
        ${_vz_export_args} "-DFORBID=^vz_version$" -P ${PROJECT_SOURCE_DIR}/cmake/CheckExportList.cmake)
      set_tests_properties(export_list_refuses_a_forbidden_form PROPERTIES
        PASS_REGULAR_EXPRESSION "wrong form.*vz_version")
    endif()
  endif()
  unset(_vz_export_args)
endif()
