# Checks the dynamic symbol table of the shared library: the internal codecs, the XML reader and
# the mapper stay hidden; the exported classes are there.
execute_process(COMMAND nm -D -C --defined-only ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
foreach(hidden EscapeEncode EscapeDecode g_EscapeTable g_UnescapeTable InitEscapeTables
        Base64Encode Base64Decode g_Base64DecodeTable InitBase64Table CBlowfish g_LibraryCipher
        kBlowfishInitialTable InitLibraryCipher
        CXmlDocument CXmlNode CXmlAttrib CFieldsMapper IPlatform LibraryAttach)
  string(REGEX MATCH "[^\n]*${hidden}[^\n]*" hit "${syms}")
  if(hit)
    message(FATAL_ERROR "internal name exported: ${hit}")
  endif()
endforeach()
foreach(wanted ${WANTED})
  string(FIND "${syms}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "exported name missing: ${wanted}")
  endif()
endforeach()
# Exported free functions have C linkage: the plain name stands alone on its line (a C++ name
# would demangle to name(arguments)).
foreach(plain Version VIVozuZarGetVer VIVozuZarTrace)
  if(NOT syms MATCHES "[ \t]${plain}\n")
    message(FATAL_ERROR "exported function missing or without C linkage: ${plain}")
  endif()
endforeach()
foreach(record tagHQINFO tagHQSCINFO tagHQSCINFO2 tagHKHQINFO tagL2HQINFO tagFEMTASKSETINFO
        tagFEMNOTIFYINFO tagFEMRAWNOTIFYINFO)
  if(NOT syms MATCHES "${record}::operator=\\(")
    message(FATAL_ERROR "shared record assignment not exported: ${record}")
  endif()
endforeach()
message(STATUS "export table checked")
