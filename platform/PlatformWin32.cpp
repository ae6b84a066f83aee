// Win32: LoadLibraryA/GetProcAddress/FreeLibrary, PATH with ';', OutputDebugStringA, MessageBoxA.
#include <windows.h>

#include "platform/Platform.h"

namespace vz {

namespace {

class Win32Platform final : public IPlatform {
 public:
  void* OpenModule(const char* path) override {
    return reinterpret_cast<void*>(LoadLibraryA(path));
  }
  void* FindExport(void* module, const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
  }
  void CloseModule(void* module) override { FreeLibrary(static_cast<HMODULE>(module)); }

  size_t GetSearchPath(char* buffer, size_t bufferSize) override {
    // Asked without a buffer the call answers the size with the zero (0 when unset); asked with
    // room enough it answers the length it copied, without the zero.
    DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (need == 0 || need > bufferSize) return need;
    DWORD got = GetEnvironmentVariableA("PATH", buffer, need);
    if (got >= need) return bufferSize + 1;  // changed between the two calls: nothing copied
    return size_t(got) + 1;
  }
  bool SetSearchPath(const char* value) override {
    return SetEnvironmentVariableA("PATH", value) != 0;
  }
  char SearchPathSeparator() const override { return ';'; }
  size_t CurrentDirectory(char* buffer, size_t bufferSize) override {
    // As GetEnvironmentVariableA: without room, the size with the zero; with room, the length.
    const DWORD need = GetCurrentDirectoryA(0, nullptr);
    if (need == 0 || need > bufferSize) return need;
    const DWORD got = GetCurrentDirectoryA(need, buffer);
    if (got == 0 || got >= need) return 0;  // changed between the two calls
    return size_t(got) + 1;
  }

  void DebugOutput(const char* text) override { OutputDebugStringA(text); }
  int MessageBoxOk(void* owner, const char* text, const char* caption) override {
    return MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
  }
};

}  // namespace

IPlatform& RealPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace vz
