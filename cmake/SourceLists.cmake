# The build names every source file it compiles (no globbing: a file is part of a target because
# a list says so). What a list may forget is a file added beside the others: vz_require_listed
# looks at the folders the list covers and stops the configure step on a .cpp that no list names,
# so a new file is never left out of the build in silence.
#
#   vz_require_listed(<what> FILES <listed files> PATTERNS <patterns of the folders covered>)
#
# Both are relative to the calling folder.
function(vz_require_listed what)
  cmake_parse_arguments(arg "" "" "FILES;PATTERNS" ${ARGN})
  list(TRANSFORM arg_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM arg_PATTERNS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  # CONFIGURE_DEPENDS: a file added later runs the check again at the next build.
  file(GLOB present CONFIGURE_DEPENDS ${arg_PATTERNS})
  foreach(file IN LISTS present)
    if(NOT file IN_LIST arg_FILES)
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
      message(FATAL_ERROR "${shown} is in no source list of ${what}: add it to the list in "
        "${CMAKE_CURRENT_LIST_FILE} (or remove the file)")
    endif()
  endforeach()
endfunction()
