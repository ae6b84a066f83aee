// The entry point of the MSVC-ABI DLL (the linker's default for a DLL, _DllMainCRTStartup), the
// part of Microsoft's runtime that runs a DLL's static initialisers and its atexit list:
//   attach: the initialisers, then DllMain (platform/EntryWin32Dll.cpp), which runs the load
//           steps;
//   detach: DllMain, then the functions registered with atexit (the destructors of the static
//           objects), last registered first.
// The DLL's atexit list is its own, kept by the UCRT's onexit table functions: it runs when the
// DLL is unloaded, by FreeLibrary or at process exit, never with another module's.
#include <windows.h>

#include "platform/msvc/Initializers.h"

VZ_DEFINE_INITIALISER_BOUNDS

extern "C" {

typedef int(__cdecl* VzOnexit)(void);
struct VzOnexitTable {
  VzOnexit* first;
  VzOnexit* last;
  VzOnexit* end;
};
int __cdecl _initialize_onexit_table(VzOnexitTable* table);
int __cdecl _register_onexit_function(VzOnexitTable* table, VzOnexit function);
int __cdecl _execute_onexit_table(VzOnexitTable* table);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {
VzOnexitTable g_atexit;
}

int __cdecl atexit(void(__cdecl* function)(void)) {
  return _register_onexit_function(&g_atexit, reinterpret_cast<VzOnexit>(function)) == 0 ? 0 : -1;
}

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (_initialize_onexit_table(&g_atexit) != 0) return FALSE;
    _initterm(&vz_initialisers_a, &vz_initialisers_z);
  }
  const BOOL ok = DllMain(instance, reason, reserved);
  if (reason == DLL_PROCESS_DETACH) _execute_onexit_table(&g_atexit);
  return ok;
}

}  // extern "C"
