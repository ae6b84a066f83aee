# `import vivozuzar` from an installed prefix, made twice: by `cmake --install` and by unpacking
# the .deb that cpack makes. No library path is set: the module finds its prefix's library
# through its RUNPATH, and installed_check.py makes sure both come from the prefix.
#   BUILD_DIR  the build tree     WORK   a scratch folder, emptied first
#   PYTHON     the interpreter    PYTHONDIR  the module's folder under the prefix
#   CPACK      the cpack program
cmake_minimum_required(VERSION 3.25)

function(vz_run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ${out}")
endfunction()

get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
function(vz_check_prefix what prefix)
  vz_run("${what}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${prefix}/${PYTHONDIR}
    ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/installed_check.py ${prefix} ${source}/examples)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

vz_run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
vz_check_prefix("import from the installed prefix" ${WORK}/prefix)

vz_run("cpack" ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${WORK}/cpack)
file(GLOB deb ${WORK}/cpack/*.deb)
vz_run("dpkg-deb -x" dpkg-deb -x ${deb} ${WORK}/deb)
vz_check_prefix("import from the unpacked .deb" ${WORK}/deb/usr)
