// Win32: LoadLibraryA/GetProcAddress/FreeLibrary, PATH with ';', OutputDebugStringA, MessageBoxA.
#include <windows.h>

#include "platform/Platform.h"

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

  bool GetSearchPath(std::string* value) override {
    DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (need == 0) return false;
    std::string buf(need, '\0');
    DWORD got = GetEnvironmentVariableA("PATH", &buf[0], need);
    if (got >= need) return false;
    buf.resize(got);
    *value = buf;
    return true;
  }
  bool SetSearchPath(const std::string& value) override {
    return SetEnvironmentVariableA("PATH", value.c_str()) != 0;
  }
  char SearchPathSeparator() const override { return ';'; }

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
