// Stands before clang's own <immintrin.h> on the include path of the MSVC-ABI build only.
//
// In MSVC mode clang's header declares only the instruction sets enabled for the whole file
// (-mavx2 and the like), as Microsoft's compiler does; the codecs compile their vector forms
// with function-level target attributes instead, in files built for the SSE2 baseline, and then
// find the AVX2 and AVX-512 intrinsics undeclared. Read without _MSC_VER the header declares
// every set, as it does for the GNU targets; the target attributes decide what each function
// may use, exactly as there.
#pragma once

#if defined(_MSC_VER)
#pragma push_macro("_MSC_VER")
#undef _MSC_VER
#include_next <immintrin.h>
#pragma pop_macro("_MSC_VER")
#else
#include_next <immintrin.h>
#endif
