#include "module/ModuleLoader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "module/SearchPath.h"
#include "platform/Platform.h"

using vz::CurrentPlatform;
using vz::ExtendSearchPath;
using vz::IPlatform;
using vz::kModulePathCopyMax;
using vz::ModuleDirectory;
using vz::SearchPathEdit;
using vz::SearchPathEntry;

namespace {

// One entry point: its exported name and the slot of the table that takes its address.
template <typename Table>
struct EntryPoint {
  const char* name;
  void* Table::*slot;
  bool required;
};

const EntryPoint<tagFEMFUNCS> kBusinessEntryPoints[] = {
    {"FEM_GetInformation", &tagFEMFUNCS::pfnGetInformation, true},
    {"FEM_GetSummaryCols", &tagFEMFUNCS::pfnGetSummaryCols, true},
    {"FEM_GetOptionSummary", &tagFEMFUNCS::pfnGetOptionSummary, true},
    {"FEM_ShowOptionDialog", &tagFEMFUNCS::pfnShowOptionDialog, true},
    {"FEM_InitInst", &tagFEMFUNCS::pfnInitInst, true},
    {"FEM_ExitInst", &tagFEMFUNCS::pfnExitInst, true},
    {"FEM_GetDicts", &tagFEMFUNCS::pfnGetDicts, true},
    {"FEM_BusinessProc", &tagFEMFUNCS::pfnBusinessProc, true},
    {"FEM_IsBranchAvailable", &tagFEMFUNCS::pfnIsBranchAvailable, true},
    {"FEM_GetStatusSummary", &tagFEMFUNCS::pfnGetStatusSummary, true},
    {"FEM_StateNotify", &tagFEMFUNCS::pfnStateNotify, false},
};

const EntryPoint<tagFHMFUNCS> kHandlerEntryPoints[] = {
    {"FHM_InitializeHandler", &tagFHMFUNCS::pfnInitializeHandler, true},
    {"FHM_UninitializeHandler", &tagFHMFUNCS::pfnUninitializeHandler, true},
    {"FHM_GetDictionary", &tagFHMFUNCS::pfnGetDictionary, true},
    {"FHM_FuncHandler", &tagFHMFUNCS::pfnFuncHandler, true},
    {"FHM_Maintenance", &tagFHMFUNCS::pfnMaintenance, false},
};

// A null path would make dlopen hand out the program itself, and so would an empty one.
bool IsUsablePath(const char* path) {
  return path && path[0] != '\0';
}

// The process's current directory, malloc'd (the caller frees it); null when it cannot be had.
char* CurrentDirectory(IPlatform& platform) {
  const size_t size = platform.CurrentDirectory(nullptr, 0);
  if (size == 0) return nullptr;
  char* cwd = static_cast<char*>(std::malloc(size));
  if (cwd && platform.CurrentDirectory(cwd, size) != size) {  // changed meanwhile
    std::free(cwd);
    cwd = nullptr;
  }
  return cwd;
}

// Makes dir a whole entry of the library search path, unless it is one already.
void AddEntry(IPlatform& platform, const char* dir, size_t dirLength) {
  char* current = nullptr;
  size_t size = platform.GetSearchPath(nullptr, 0);
  if (size > 0) {
    current = static_cast<char*>(std::malloc(size));
    if (!current) return;
    if (platform.GetSearchPath(current, size) != size) {  // changed meanwhile: leave it alone
      std::free(current);
      return;
    }
  }
  char* extended = nullptr;
  const SearchPathEdit edit = ExtendSearchPath(current, size > 0 ? size - 1 : 0, dir, dirLength,
                                               platform.SearchPathSeparator(), &extended);
  if (edit == SearchPathEdit::kExtended) {
    platform.SetSearchPath(extended);
    std::free(extended);
  }
  std::free(current);
}

// Makes the directory of the module at path a whole entry of the library search path, as an
// absolute path: a relative one would name another folder once the process changes directory.
// Every failure (no directory, one that holds the separator, no current directory for a
// relative one, no memory, a refusing platform) leaves the variable as it was.
void AddModuleDirectoryToSearchPath(IPlatform& platform, const char* path) {
  char found[kModulePathCopyMax + 1];
  const size_t foundLength = ModuleDirectory(path, found);
  if (foundLength == 0) return;
  // The current directory only where the folder is relative: asked for nothing else.
  const char separator = platform.SearchPathSeparator();
  char* cwd = nullptr;
  if (vz::NeedsCurrentDirectory(found, foundLength, separator)) {
    cwd = CurrentDirectory(platform);
    if (cwd == nullptr) return;
  }
  const size_t room = foundLength + (cwd ? std::strlen(cwd) : 0) + 2;
  char* dir = static_cast<char*>(std::malloc(room));
  const size_t dirLength = dir ? SearchPathEntry(found, foundLength, cwd, separator, dir, room) : 0;
  std::free(cwd);
  if (dirLength != 0) AddEntry(platform, dir, dirLength);
  std::free(dir);
}

// Loads the module, fills every slot of a Table, and returns the table allocated with new, or
// null after unloading the module again when a required entry point is missing or memory is out.
template <typename Table, size_t N>
Table* LoadModule(IPlatform& platform, const char* path, const EntryPoint<Table> (&entries)[N]) {
  void* module = platform.OpenModule(path);
  if (!module) return nullptr;
  Table local = {};
  local.hModule = module;
  bool complete = true;
  for (const EntryPoint<Table>& entry : entries) {
    local.*entry.slot = platform.FindExport(module, entry.name);
    if (entry.required && !(local.*entry.slot)) complete = false;
  }
  Table* table = complete ? new (std::nothrow) Table(local) : nullptr;
  if (!table) platform.CloseModule(module);
  return table;
}

template <typename Table>
void FreeModule(Table* table) {
  if (!table) return;
  if (table->hModule) CurrentPlatform().CloseModule(table->hModule);
  delete table;
}

}  // namespace

tagFEMFUNCS* LoadFEM(const char* path) {
  if (!IsUsablePath(path)) return nullptr;
  IPlatform& platform = CurrentPlatform();
  AddModuleDirectoryToSearchPath(platform, path);
  return LoadModule(platform, path, kBusinessEntryPoints);
}

void FreeFEM(tagFEMFUNCS* table) {
  FreeModule(table);
}

tagFHMFUNCS* LoadFHM(const char* path) {
  if (!IsUsablePath(path)) return nullptr;
  return LoadModule(CurrentPlatform(), path, kHandlerEntryPoints);
}

void FreeFHM(tagFHMFUNCS* table) {
  FreeModule(table);
}
