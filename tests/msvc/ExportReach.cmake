# Holds the ABI client and the C client to the export list of the MSVC-ABI DLL: every name a
# client can reach is reached by one of them.
#   cmake -DREADOBJ=<llvm-readobj> -DLIST=<cmake/exports-msvc.txt> -DSOURCE=<AbiClient.cpp>
#         -DIMAGES=<exe;exe> -P ExportReach.cmake
# A name counts as reached when a program imports it from VIVozuZar.dll (the ABI client is
# compiled without optimisation, so an inline member it names is called through its export too),
# or when the ABI client's source looks it up by GetProcAddress (the vtables and CQdDict2's
# operations, in quotes). Left out, by their readable form in the list:
#   - private members: no client can name them; the DLL's own code calls them;
#   - the names of kUnreachable below, each with the reason no client calls it.
cmake_minimum_required(VERSION 3.25)

# Trivial assignments of plain records: every compiler copies the bytes itself and never calls
# them (the records' non-trivial assignments, those of module/SharedRecords.h, are reached).
set(kUnreachable
  "??4tagFEMFUNCS@@QAEAAU0@$$QAU0@@Z" "??4tagFEMFUNCS@@QAEAAU0@ABU0@@Z"
  "??4tagFHMFUNCS@@QAEAAU0@$$QAU0@@Z" "??4tagFHMFUNCS@@QAEAAU0@ABU0@@Z"
  "??4tagFIELDINFO@@QAEAAU0@$$QAU0@@Z" "??4tagFIELDINFO@@QAEAAU0@ABU0@@Z"
  "??4tagPOLYMERINFO@@QAEAAU0@$$QAU0@@Z" "??4tagPOLYMERINFO@@QAEAAU0@ABU0@@Z"
  "??4tagQDCACHE_STRC@@QAEAAU0@$$QAU0@@Z" "??4tagQDCACHE_STRC@@QAEAAU0@ABU0@@Z"
  "??4tagQDCOMMON_STRC@@QAEAAU0@ABU0@@Z" "??4tagQDSTRUCT_INFO@@QAEAAU0@ABU0@@Z")
# The default constructor closures: helpers that Microsoft's compiler emits and calls itself to
# construct arrays of a class whose default constructor takes default arguments (CQdCommon,
# CQdDict2); clang constructs each element directly, so no client of this build reaches them.
list(APPEND kUnreachable "??_FCQdCommon@@QAEXXZ" "??_FCQdDict2@@QAEXXZ")

set(reached "")
foreach(image IN LISTS IMAGES)
  execute_process(COMMAND ${READOBJ} --coff-imports ${image} OUTPUT_VARIABLE text
    ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READOBJ} failed on ${image}: ${err}")
  endif()
  # Per DLL a "Name:" line, then a "Symbol:" line per name imported from it.
  string(REGEX MATCHALL "(Name|Symbol): [^ \n]+" entries "${text}")
  set(from_library OFF)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^Name: (.+)")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      set(from_library OFF)
      if(dll STREQUAL "vivozuzar.dll")
        set(from_library ON)
      endif()
    elseif(from_library AND entry MATCHES "^Symbol: (.+)")
      list(APPEND reached "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(LENGTH reached imported)
if(imported EQUAL 0)
  message(FATAL_ERROR "no name imported from VIVozuZar.dll by ${IMAGES}")
endif()
file(STRINGS ${SOURCE} lookups REGEX "\"\\?[^\"]+\"")
string(REGEX MATCHALL "\"\\?[^\"]+\"" lookups "${lookups}")
list(TRANSFORM lookups REPLACE "\"" "")
list(APPEND reached ${lookups})

file(STRINGS ${LIST} lines REGEX "^[^#]")
set(exported "")
set(missing "")
set(private 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  list(APPEND exported ${name})
  if(line MATCHES "#  *private: ")
    math(EXPR private "${private} + 1")
  elseif(NOT name IN_LIST reached AND NOT name IN_LIST kUnreachable)
    string(APPEND missing "  ${line}\n")
  endif()
endforeach()
foreach(name IN LISTS kUnreachable)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "${name}, left out as unreachable, is no longer exported: drop it here")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "exported names that neither client reaches:\n${missing}")
endif()
list(LENGTH exported count)
list(LENGTH kUnreachable unreachable)
message(STATUS "${count} exported names: all reached but ${private} private members and "
  "${unreachable} that no client calls")
