// The DLL entry point: the load-time steps run on the process-attach notice. Every notice
// returns success.
#include <windows.h>

#include "lib/Library.h"

using vz::LibraryAttach;
using vz::LibraryDetach;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LibraryAttach();
  if (reason == DLL_PROCESS_DETACH) LibraryDetach();
  return TRUE;
}
