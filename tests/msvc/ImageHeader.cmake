# Checks what Wine does not: the headers of an image of the MSVC-ABI build as Windows reads them.
#   cmake -DREADOBJ=<llvm-readobj> -DIMAGE=<dll or exe> -DIMPORTS=<a;b;...> -P ImageHeader.cmake
# - its exception handlers are in the SafeSEH table of its load configuration, and the image is
#   not marked NO_SEH: Windows refuses a handler otherwise, and an exception caught inside the
#   image ends the process (platform/msvc/LoadConfig.c);
# - it imports from exactly the DLLs named in IMPORTS (lower case), nothing of a Visual C++
#   runtime that a machine may not have.
execute_process(COMMAND ${READOBJ} --file-headers --coff-load-config --coff-imports ${IMAGE}
  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} failed on ${IMAGE}: ${err}")
endif()
get_filename_component(name ${IMAGE} NAME)
if(text MATCHES "NO_SEH")
  message(FATAL_ERROR "${name} is marked NO_SEH: its exception handlers would be refused")
endif()
if(NOT text MATCHES "SEHandlerCount: ([0-9]+)" OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "${name} has no SafeSEH table in a load configuration")
endif()
set(handlers ${CMAKE_MATCH_1})

string(REGEX MATCHALL "Name: [^\n]+\\.dll" lines "${text}")
set(imported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imported ${dll})
endforeach()
list(SORT imported)
set(expected ${IMPORTS})
list(SORT expected)
if(NOT imported STREQUAL expected)
  message(FATAL_ERROR "${name} imports from ${imported}, not from ${expected}")
endif()
message(STATUS "${name}: ${handlers} handlers in its SafeSEH table; imports ${imported}")
