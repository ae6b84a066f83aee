# Runs a program for a test that has something to say on its standard output: the test passes
# only when the program exits with 0 and its standard output matches a regular expression.
# (ctest's PASS_REGULAR_EXPRESSION alone ignores the exit status, so a sanitizer's leak report
# after a program's last line, or an exit with 1 after a good table, would still pass.)
#
#   cmake -DMATCH=<regex> -P RunAndMatch.cmake -- [<emulator>] <program> [<args>...]
#
# Everything after "--" is the command, run as it is (an emulator first where the build needs
# one), with the environment of the test. Its output and error are passed on to the test's log.
if(NOT DEFINED MATCH OR MATCH STREQUAL "")
  message(FATAL_ERROR "RunAndMatch: MATCH, the expected output, is not given")
endif()

set(command)
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "RunAndMatch: no command after \"--\"")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Passed on, so the test's log shows what the program said.
message("${out}")
if(NOT err STREQUAL "")
  message("${err}")
endif()

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "RunAndMatch: the program exited with ${status}, not 0")
endif()
if(NOT out MATCHES "${MATCH}")
  message(FATAL_ERROR "RunAndMatch: the output does not match \"${MATCH}\"")
endif()
