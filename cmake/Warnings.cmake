# Warnings are errors on every toolchain, for the library, its tests and its tools.
add_library(vz_warnings INTERFACE)
if(MSVC)
  target_compile_options(vz_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(vz_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wshadow
    -Wcast-align -Wformat=2 -Wno-format-nonliteral)
endif()
