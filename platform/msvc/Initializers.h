// The static initialisers of an image built in MSVC mode: the compiler puts a pointer to each
// translation unit's initialiser into a section .CRT$XCU; the linker sorts the .CRT$XC* sections
// by name into one, so the two markers below bound them all. The entry of the image runs them
// once, in order, before anything else of it (_initterm skips the null padding between them).
#pragma once

typedef void(__cdecl* VzInitialiser)(void);

#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
// Defined once per image, by its entry (DllEntry.cpp or ProgramEntry.c).
#ifdef __cplusplus
#define VZ_EXTERN_C extern "C"
#else
#define VZ_EXTERN_C
#endif
#define VZ_DEFINE_INITIALISER_BOUNDS                                                      \
  VZ_EXTERN_C __declspec(allocate(".CRT$XCA")) const VzInitialiser vz_initialisers_a = 0; \
  VZ_EXTERN_C __declspec(allocate(".CRT$XCZ")) const VzInitialiser vz_initialisers_z = 0;

VZ_EXTERN_C void __cdecl _initterm(const VzInitialiser* first, const VzInitialiser* last);
