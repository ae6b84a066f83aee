// POSIX: dlopen/dlsym/dlclose, LD_LIBRARY_PATH with ':', standard error for the debugger
// channel and for the message box (which then answers OK).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace vz {

namespace {

class PosixPlatform final : public IPlatform {
 public:
  // RTLD_NOW resolves undefined functions during the load, so a missing one gives null here rather
  // than a failure at its first call; RTLD_LOCAL keeps the module's symbols from satisfying later
  // loads.
  void* OpenModule(const char* path) override { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
  void* FindExport(void* module, const char* name) override { return dlsym(module, name); }
  void CloseModule(void* module) override { dlclose(module); }

  size_t GetSearchPath(char* buffer, size_t bufferSize) override {
    const char* v = std::getenv("LD_LIBRARY_PATH");
    if (!v) return 0;
    size_t size = std::strlen(v) + 1;
    if (size <= bufferSize) std::memcpy(buffer, v, size);
    return size;
  }
  bool SetSearchPath(const char* value) override {
    if (!value) return unsetenv("LD_LIBRARY_PATH") == 0;
    return setenv("LD_LIBRARY_PATH", value, 1) == 0;
  }
  char SearchPathSeparator() const override { return ':'; }
  size_t CurrentDirectory(char* buffer, size_t bufferSize) override {
    // getcwd needs the room first: asked without it, the size comes from a buffer of our own
    // (getcwd's own allocation would be released by another allocator than it was made by
    // where a program replaces malloc), doubled until the directory fits.
    for (size_t room = 256; room <= (size_t(1) << 20); room *= 2) {
      char* cwd = static_cast<char*>(std::malloc(room));
      if (!cwd) return 0;
      if (getcwd(cwd, room)) {
        const size_t size = std::strlen(cwd) + 1;
        if (size <= bufferSize) std::memcpy(buffer, cwd, size);
        std::free(cwd);
        return size;
      }
      std::free(cwd);
      if (errno != ERANGE) return 0;
    }
    return 0;
  }

  void DebugOutput(const char* text) override {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
  }
  int MessageBoxOk(void*, const char* text, const char* caption) override {
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    return 1;  // IDOK
  }
};

}  // namespace

IPlatform& RealPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace vz
