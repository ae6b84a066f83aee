// A DLL built with the DLL runtime of platform/msvc, as the library is, to watch that runtime
// work: a static object's constructor must have run when the DLL is loaded (the initialisers
// run by the entry), and its destructor when the DLL is unloaded (the DLL's own atexit list),
// which tells the program through the function it handed in.
#include <windows.h>

namespace {

typedef void(__cdecl* UnloadNotice)(void);
UnloadNotice g_onUnload = nullptr;

class Watched {
 public:
  Watched() : value_(static_cast<int>(GetCurrentProcessId() % 1000u) + 1000) {}
  ~Watched() {
    if (g_onUnload != nullptr) g_onUnload();
  }
  int value() const { return value_; }

 private:
  int value_;
};

Watched g_watched;

}  // namespace

// What the static object's constructor computed: 0 when it did not run.
extern "C" __declspec(dllexport) int vz_runtime_module_value(void) {
  return g_watched.value();
}

extern "C" __declspec(dllexport) void vz_runtime_module_on_unload(UnloadNotice notice) {
  g_onUnload = notice;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
