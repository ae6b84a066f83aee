# The public headers and how clients reach them: through the target VIVozuZar (VIVozuZar::VIVozuZar
# in the tree, from find_package once installed) with only an include/ folder on their path, so
# that they write <VIVozuZar/VIVozuZar.h> or <VIVozuZar/dict/QdDict.h> and nothing of theirs is
# ever taken for a library header.
#
# The public headers: the umbrella VIVozuZar.h at the top of the tree and exactly what it
# includes. They name one another relative to their own place ("../lib/Export.h", "QdCache.h"),
# so they resolve the same in the source tree and in the installed one. Internal headers
# (codec/, mapper/, xml/, platform/, lib/Library.h, ...) never leave the tree; the consumer test
# compiles clients against the installed copy, so a public header that includes an internal one
# fails there. A new public header is added to this list and to the umbrella. The one exception
# is the C interface capi/vivozuzar_c.h (also reached as lib/vivozuzar_c.h, the name of its
# first releases), which C and foreign-function clients include alone and the C++ umbrella
# leaves out.
set(VZ_PUBLIC_HEADERS
  VIVozuZar.h lib/VIVozuZar.h lib/Export.h lib/Frame.h lib/vivozuzar_c.h capi/vivozuzar_c.h
  dict/QdDict.h dict/QdDict2.h
  common/QdCommon.h common/QdCache.h common/MessageShape.h common/MessageReader.h
  stream/ByteStream.h stream/Polymer.h
  module/ModuleLoader.h module/SharedRecords.h)

# In the build tree the same names come from include/VIVozuZar/ of the build folder: one
# forwarding header per public header, so an in-tree client sees what an installed one sees and
# nothing more.
set(VZ_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
foreach(header IN LISTS VZ_PUBLIC_HEADERS)
  file(CONFIGURE OUTPUT ${VZ_BUILD_INCLUDE_DIR}/VIVozuZar/${header}
    CONTENT "// Generated: the build tree's view of the installed header.\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n"
    @ONLY)
endforeach()

include(GNUInstallDirs)
target_include_directories(VIVozuZar PUBLIC
  $<BUILD_INTERFACE:${VZ_BUILD_INCLUDE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# Every client in the tree (examples, qdtool, the client tests, the consumer build) links this
# name, the one find_package gives an installed client.
add_library(VIVozuZar::VIVozuZar ALIAS VIVozuZar)
