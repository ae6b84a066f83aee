// The one export macro of the library. Every exported class, record and free function carries
// VIVOZUZAR_API; everything else stays inside the library (hidden visibility on ELF, no
// dllexport on Windows). Exported free functions are also declared with VIVOZUZAR_EXTERN_C so
// that clients and scripts find them by their plain names.
#pragma once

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
