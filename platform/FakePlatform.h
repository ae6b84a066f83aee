// A platform for tests: records debugger lines and message boxes, keeps the search path in
// memory, and forwards module loading to the real platform unless told otherwise.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vz {

class FakePlatform : public IPlatform {
 public:
  // Installs itself on construction and restores the previous platform on destruction.
  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  void* OpenModule(const char* path) override;
  void* FindExport(void* module, const char* name) override;
  void CloseModule(void* module) override;

  size_t GetSearchPath(char* buffer, size_t bufferSize) override;
  bool SetSearchPath(const char* value) override;
  char SearchPathSeparator() const override { return separator; }
  size_t CurrentDirectory(char* buffer, size_t bufferSize) override;

  void DebugOutput(const char* text) override { debugLines.emplace_back(text); }
  int MessageBoxOk(void* owner, const char* text, const char* caption) override;

  // What the fake saw and answers with; tests read and set these directly.
  std::vector<std::string> debugLines;
  struct Box {
    void* owner;
    std::string text, caption;
  };
  std::vector<Box> boxes;
  int messageBoxResult = 1;
  // The search path variable: unset while searchPathSet is false. Every write is recorded;
  // an unset is recorded as "<unset>".
  bool searchPathSet = false;
  std::string searchPath;
  std::vector<std::string> searchPathWrites;
  char separator = ';';
  // The current directory; empty: it cannot be had.
  std::string currentDirectory;
  std::vector<std::string> loadedPaths;
  int closedModules = 0;

 private:
  IPlatform* m_pPrevious;
};

}  // namespace vz
