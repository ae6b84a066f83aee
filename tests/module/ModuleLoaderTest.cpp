// Loading the test modules for real: every slot holds what the platform lookup answers for its
// name, optional entry points may be missing, required ones refuse the load and unload the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestModules.h"
#include "module/ModuleLoader.h"
#include "platform/FakePlatform.h"

using vz::CurrentPlatform;
using vz::FakePlatform;
using vz::IPlatform;

namespace {

const char* const kBusinessNames[] = {
    "FEM_GetInformation",    "FEM_GetSummaryCols",   "FEM_GetOptionSummary", "FEM_ShowOptionDialog",
    "FEM_InitInst",          "FEM_ExitInst",         "FEM_GetDicts",         "FEM_BusinessProc",
    "FEM_IsBranchAvailable", "FEM_GetStatusSummary", "FEM_StateNotify"};
const char* const kHandlerNames[] = {"FHM_InitializeHandler", "FHM_UninitializeHandler",
                                     "FHM_GetDictionary", "FHM_FuncHandler", "FHM_Maintenance"};

// The slots of a table in order; the tables are plain arrays of pointers.
template <typename Table>
void* Slot(const Table* table, size_t i) {
  void* slots[sizeof(Table) / sizeof(void*)];
  std::memcpy(slots, table, sizeof slots);
  return slots[i];
}

// Each test entry point answers its slot number.
int Call(void* entry) {
  return reinterpret_cast<int (*)()>(entry)();
}

// Checks slots 1.. against the platform lookup and against the answer of each entry point;
// missingSlot (0 for none) must be null.
template <typename Table, size_t N>
void ExpectSlots(FakePlatform& fake, const Table* table, const char* const (&names)[N],
                 size_t missingSlot) {
  ASSERT_NE(table->hModule, nullptr);
  for (size_t slot = 1; slot <= N; ++slot) {
    void* entry = Slot(table, slot);
    EXPECT_EQ(entry, fake.FindExport(table->hModule, names[slot - 1])) << names[slot - 1];
    if (slot == missingSlot) {
      EXPECT_EQ(entry, nullptr) << names[slot - 1];
    } else if (entry) {
      EXPECT_EQ(Call(entry), static_cast<int>(slot)) << names[slot - 1];
    } else {
      ADD_FAILURE() << names[slot - 1] << " not resolved";
    }
  }
}

}  // namespace

TEST(LoadFEM, ResolvesEveryEntryPointAndLetsStateNotifyBeMissing) {
  struct {
    const char* path;
    size_t missingSlot;
  } cases[] = {{VZ_MODULE_FEM_FULL, 0}, {VZ_MODULE_FEM_NO_STATE_NOTIFY, 11}};
  for (const auto& c : cases) {
    FakePlatform fake;
    tagFEMFUNCS* table = LoadFEM(c.path);
    ASSERT_NE(table, nullptr) << c.path;
    ExpectSlots(fake, table, kBusinessNames, c.missingSlot);
    EXPECT_EQ(fake.closedModules, 0);
    FreeFEM(table);
    EXPECT_EQ(fake.closedModules, 1) << c.path;
  }
}

TEST(LoadFHM, ResolvesEveryEntryPointAndLetsMaintenanceBeMissing) {
  struct {
    const char* path;
    size_t missingSlot;
  } cases[] = {{VZ_MODULE_FHM_FULL, 0}, {VZ_MODULE_FHM_NO_MAINTENANCE, 5}};
  for (const auto& c : cases) {
    FakePlatform fake;
    tagFHMFUNCS* table = LoadFHM(c.path);
    ASSERT_NE(table, nullptr) << c.path;
    ExpectSlots(fake, table, kHandlerNames, c.missingSlot);
    FreeFHM(table);
    EXPECT_EQ(fake.closedModules, 1) << c.path;
  }
}

TEST(LoadModule, MissingRequiredEntryPointRefusesTheLoadAndUnloadsTheModule) {
  {
    FakePlatform fake;
    EXPECT_EQ(LoadFEM(VZ_MODULE_FEM_NO_GET_DICTS), nullptr);
    EXPECT_EQ(fake.loadedPaths.size(), 1u);
    EXPECT_EQ(fake.closedModules, 1);
  }
  {
    FakePlatform fake;
    EXPECT_EQ(LoadFHM(VZ_MODULE_FHM_NO_FUNC_HANDLER), nullptr);
    EXPECT_EQ(fake.loadedPaths.size(), 1u);
    EXPECT_EQ(fake.closedModules, 1);
  }
  {
    // A business module is not a handler module, nor the other way round.
    FakePlatform fake;
    EXPECT_EQ(LoadFHM(VZ_MODULE_FEM_FULL), nullptr);
    EXPECT_EQ(LoadFEM(VZ_MODULE_FHM_FULL), nullptr);
    EXPECT_EQ(fake.closedModules, 2);
  }
}

TEST(LoadModule, MissingModuleFailsWithoutUnloading) {
  FakePlatform fake;
  const std::string missing = std::string(VZ_TEST_MODULE_DIR) + "/no_such_module.bin";
  EXPECT_EQ(LoadFEM(missing.c_str()), nullptr);
  EXPECT_EQ(LoadFHM(missing.c_str()), nullptr);
  EXPECT_EQ(fake.loadedPaths.size(), 2u);
  EXPECT_EQ(fake.closedModules, 0);
}

// The library keeps no list: each table holds its own reference and is freed on its own.
TEST(LoadModule, TwoLoadsOfOnePathGiveTwoTables) {
  FakePlatform fake;
  tagFHMFUNCS* first = LoadFHM(VZ_MODULE_FHM_FULL);
  tagFHMFUNCS* second = LoadFHM(VZ_MODULE_FHM_FULL);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  FreeFHM(first);
  EXPECT_EQ(Call(second->pfnFuncHandler), 4) << "the second reference keeps the module loaded";
  FreeFHM(second);
  EXPECT_EQ(fake.closedModules, 2);
}

TEST(LoadModule, FreeIgnoresNull) {
  FakePlatform fake;
  FreeFEM(nullptr);
  FreeFHM(nullptr);
  EXPECT_EQ(fake.closedModules, 0);
}

// The real variable of the platform: PATH with ';' on Windows, LD_LIBRARY_PATH with ':' on POSIX.
TEST(LoadFEM, ExtendsTheRealSearchPathOnce) {
  IPlatform& platform = CurrentPlatform();
  const char separator = platform.SearchPathSeparator();
  std::string saved;
  const size_t savedSize = platform.GetSearchPath(nullptr, 0);
  if (savedSize > 0) {
    saved.resize(savedSize);
    ASSERT_EQ(platform.GetSearchPath(&saved[0], savedSize), savedSize);
    saved.resize(savedSize - 1);
  }
  const std::string start = separator == ':' ? "/nonexistent-vz" : "C:\\nonexistent-vz";
  ASSERT_TRUE(platform.SetSearchPath(start.c_str()));

  std::string values[2];
  for (std::string& value : values) {
    tagFEMFUNCS* table = LoadFEM(VZ_MODULE_FEM_FULL);
    EXPECT_NE(table, nullptr);
    FreeFEM(table);
    const size_t size = platform.GetSearchPath(nullptr, 0);
    ASSERT_GT(size, 0u);
    value.resize(size);
    ASSERT_EQ(platform.GetSearchPath(&value[0], size), size);
    value.resize(size - 1);
  }
  platform.SetSearchPath(savedSize > 0 ? saved.c_str() : nullptr);

  EXPECT_EQ(values[0], start + separator + VZ_TEST_MODULE_DIR);
  EXPECT_EQ(values[1], values[0]) << "the directory is an entry now";
}
