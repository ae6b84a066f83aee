// The platform seam: the only operating-system services the library uses. Everything outside
// platform/ calls these through CurrentPlatform(); tests swap in a fake with SetPlatform.
#pragma once

#include <cstddef>

namespace vz {

class IPlatform {
 public:
  virtual ~IPlatform() = default;

  // Loads a dynamic library by path; null on failure.
  virtual void* OpenModule(const char* path) = 0;
  // Returns the address of an exported function, or null.
  virtual void* FindExport(void* module, const char* name) = 0;
  virtual void CloseModule(void* module) = 0;

  // The library search path variable (PATH on Windows, LD_LIBRARY_PATH on POSIX).
  // GetSearchPath returns the size of the value including its terminating zero, or 0 when the
  // variable is unset, and copies the value with its zero into buffer only when that size is at
  // most bufferSize (buffer may be null when bufferSize is 0). It allocates nothing.
  virtual size_t GetSearchPath(char* buffer, size_t bufferSize) = 0;
  // Sets the variable to value; null unsets it. False when the platform refused.
  virtual bool SetSearchPath(const char* value) = 0;
  virtual char SearchPathSeparator() const = 0;
  // The process's current directory, as GetSearchPath answers the variable: the size with its
  // terminating zero (copied only when it fits bufferSize), or 0 when it cannot be had.
  virtual size_t CurrentDirectory(char* buffer, size_t bufferSize) = 0;

  // One line to the debugger output channel.
  virtual void DebugOutput(const char* text) = 0;
  // A modal message box with one OK button; returns the platform's result.
  virtual int MessageBoxOk(void* owner, const char* text, const char* caption) = 0;
};

// The platform in use: the real one unless a test installed another.
IPlatform& CurrentPlatform();

// Installs p (null restores the real platform) and returns the one installed before.
// Not thread-safe: tests call it while nothing else runs.
IPlatform* SetPlatform(IPlatform* p);

}  // namespace vz
