#include "platform/FakePlatform.h"

#include <cstring>

namespace vz {

IPlatform& RealPlatform();

FakePlatform::FakePlatform() : m_pPrevious(SetPlatform(this)) {}
FakePlatform::~FakePlatform() {
  SetPlatform(m_pPrevious);
}

void* FakePlatform::OpenModule(const char* path) {
  loadedPaths.emplace_back(path);
  return RealPlatform().OpenModule(path);
}
void* FakePlatform::FindExport(void* module, const char* name) {
  return RealPlatform().FindExport(module, name);
}
void FakePlatform::CloseModule(void* module) {
  ++closedModules;
  RealPlatform().CloseModule(module);
}

// The size counts the terminator: "/a" gives 3, a set but empty value 1, an unset one 0.
size_t FakePlatform::GetSearchPath(char* buffer, size_t bufferSize) {
  if (!searchPathSet) return 0;
  size_t size = searchPath.size() + 1;
  if (size <= bufferSize) std::memcpy(buffer, searchPath.c_str(), size);
  return size;
}
bool FakePlatform::SetSearchPath(const char* value) {
  searchPathSet = value != nullptr;
  searchPath = value ? value : "";
  searchPathWrites.emplace_back(value ? value : "<unset>");
  return true;
}

size_t FakePlatform::CurrentDirectory(char* buffer, size_t bufferSize) {
  if (currentDirectory.empty()) return 0;
  const size_t size = currentDirectory.size() + 1;
  if (size <= bufferSize) std::memcpy(buffer, currentDirectory.c_str(), size);
  return size;
}

int FakePlatform::MessageBoxOk(void* owner, const char* text, const char* caption) {
  boxes.push_back(Box{owner, text, caption});
  return messageBoxResult;
}

}  // namespace vz
