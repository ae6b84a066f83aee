# Warnings are errors on every toolchain, for the library, its tests, fuzz targets, benchmarks,
# examples and tools: each links vz_warnings PRIVATE-ly, so nothing passes it on to a client.
add_library(vz_warnings INTERFACE)
if(MSVC)
  target_compile_options(vz_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(vz_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wshadow
    -Wcast-align -Wformat=2 -Wno-format-nonliteral)
endif()
