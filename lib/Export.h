/// \file
/// The one export macro of the library. Every exported class, record and free function carries
/// VIVOZUZAR_API; everything else stays inside the library (hidden visibility on ELF, no
/// dllexport on Windows). Exported free functions are also declared with VIVOZUZAR_EXTERN_C so
/// that clients and scripts find them by their plain names.
///
/// The Windows DLL comes in two C++ ABIs with these same headers: mingw-w64 g++'s (its C++ clients
/// are built by mingw-w64 g++) and Microsoft's (built by clang in MSVC mode; its C++ clients are
/// built by Microsoft's compiler). The C interface (vivozuzar_c.h) is the same in both. One limit
/// of the second: its compiler puts the scalar deleting destructor into the destructor slot of
/// each virtual table, where Microsoft's compiler expects the vector deleting destructor. A client
/// of Microsoft's compiler may `delete` an object of an exported class, but must not `delete[]` an
/// array of one (a class with a virtual destructor) that it made with `new[]`: that call would
/// destroy one element and free the wrong block. Such objects are made one at a time, or kept in a
/// container, which destroys its elements one by one.
#pragma once

/// \def VIVOZUZAR_API
/// Marks what the library exports: dllexport while the library is built, dllimport in a Windows
/// client, default visibility on ELF.

/// \def VIVOZUZAR_EXTERN_C
/// C linkage for the exported free functions, in C++; nothing in C.

#if defined(_WIN32)
#if defined(VIVOZUZAR_BUILDING)
#define VIVOZUZAR_API __declspec(dllexport)
#else
#define VIVOZUZAR_API __declspec(dllimport)
#endif
#else
#define VIVOZUZAR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define VIVOZUZAR_EXTERN_C extern "C"
#else
#define VIVOZUZAR_EXTERN_C
#endif
