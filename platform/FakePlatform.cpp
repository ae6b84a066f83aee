#include "platform/FakePlatform.h"

IPlatform& RealPlatform();

FakePlatform::FakePlatform() : previous_(SetPlatform(this)) {}
FakePlatform::~FakePlatform() {
  SetPlatform(previous_);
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

bool FakePlatform::GetSearchPath(std::string* value) {
  if (!searchPathSet) return false;
  *value = searchPath;
  return true;
}
bool FakePlatform::SetSearchPath(const std::string& value) {
  searchPathSet = true;
  searchPath = value;
  searchPathWrites.push_back(value);
  return true;
}

int FakePlatform::MessageBoxOk(void* owner, const char* text, const char* caption) {
  boxes.push_back(Box{owner, text, caption});
  return messageBoxResult;
}
