// How LoadFEM extends the library search path, through the fake platform so that the Windows
// form (';', drive letters, backslashes) and the POSIX form (':') are checked on either target.
// The module paths name nothing that exists: the load fails, the search path change stays.
#include <gtest/gtest.h>

#include <string>

#include "module/ModuleLoader.h"
#include "platform/FakePlatform.h"

using vz::FakePlatform;

namespace {

struct Case {
  const char* before;  // null: the variable is unset
  const char* module;
  const char* after;          // null: the variable is left alone
  const char* cwd = nullptr;  // the current directory; null: it cannot be had
};

void RunCases(char separator, const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    FakePlatform fake;
    fake.separator = separator;
    fake.searchPathSet = c.before != nullptr;
    fake.searchPath = c.before ? c.before : "";
    fake.currentDirectory = c.cwd ? c.cwd : "";
    const std::string label = std::string(c.before ? c.before : "<unset>") + " + " + c.module;

    EXPECT_EQ(LoadFEM(c.module), nullptr) << label;
    ASSERT_EQ(fake.loadedPaths.size(), 1u) << label;
    EXPECT_EQ(fake.loadedPaths[0], c.module) << label << ": the load takes the path unchanged";
    if (c.after) {
      ASSERT_EQ(fake.searchPathWrites.size(), 1u) << label;
      EXPECT_EQ(fake.searchPathWrites[0], c.after) << label;
    } else {
      EXPECT_TRUE(fake.searchPathWrites.empty()) << label;
    }
  }
}

}  // namespace

TEST(LoadFEMSearchPath, WindowsFormAppendsTheDirectoryUnlessItIsAnEntry) {
  const Case cases[] = {
      {"C:\\Bin", "C:\\Mods\\Biz\\a.dll", "C:\\Bin;C:\\Mods\\Biz"},
      {"C:\\Mods\\Biz;C:\\Bin", "C:\\Mods\\Biz\\a.dll", nullptr},
      {"C:\\Bin;C:\\Mods\\Biz", "C:\\Mods\\Biz\\a.dll", nullptr},
      {"C:\\Mods\\Biz2", "C:\\Mods\\Biz\\a.dll", "C:\\Mods\\Biz2;C:\\Mods\\Biz"},
      {"C:\\Mods\\Biz2;C:\\Mods\\Biz", "C:\\Mods\\Biz\\a.dll", nullptr},
      {"C:\\Bin", "D:/plug/x.dll", "C:\\Bin;D:/plug"},
      {"C:\\Bin", "C:\\a/b\\c.dll", "C:\\Bin;C:\\a/b"},
      {"C:\\Bin", "C:/a\\b/c.dll", "C:\\Bin;C:/a\\b"},
      {"C:\\Bin", "a.dll", nullptr},
      {"C:\\Bin", "\\a.dll", nullptr},
      {nullptr, "C:\\Mods\\Biz\\a.dll", ";C:\\Mods\\Biz"},
      {"", "C:\\Mods\\Biz\\a.dll", ";C:\\Mods\\Biz"},
      {"c:\\mods\\biz", "C:\\Mods\\Biz\\a.dll", "c:\\mods\\biz;C:\\Mods\\Biz"},
      {"C:\\Bin", "C:\\Mods\\Biz\\\\a.dll", "C:\\Bin;C:\\Mods\\Biz"},
  };
  RunCases(';', cases, sizeof cases / sizeof cases[0]);
}

// An occurrence inside a longer entry names another directory, and a bare drive name would be
// read as the current directory of that drive.
TEST(LoadFEMSearchPath, CountsOnlyWholeEntriesAndKeepsTheDriveRoot) {
  const Case cases[] = {
      {"C:\\Bin;D:\\Mods\\Biz", "D:\\Mods\\Biz\\a.dll", nullptr},
      {"C:\\Bin;D:\\Mods\\Biz", "C:\\Mods\\Biz\\a.dll", "C:\\Bin;D:\\Mods\\Biz;C:\\Mods\\Biz"},
      {"C:\\Bin;C:\\Mods\\Biz2", "C:\\Mods\\Biz\\a.dll", "C:\\Bin;C:\\Mods\\Biz2;C:\\Mods\\Biz"},
      {"C:\\Bin", "C:\\a.dll", "C:\\Bin;C:\\"},
      {"C:\\Bin", "D:/x.dll", "C:\\Bin;D:/"},
      {"C:\\Bin;C:\\", "C:\\a.dll", nullptr},
      {"C:\\Bin;C:", "C:\\a.dll", "C:\\Bin;C:;C:\\"},
  };
  RunCases(';', cases, sizeof cases / sizeof cases[0]);
}

// On POSIX an empty entry means the current directory, so an empty variable takes the directory
// alone.
TEST(LoadFEMSearchPath, PosixFormNeverAddsAnEmptyEntry) {
  const Case cases[] = {
      {nullptr, "/opt/biz/a.so", "/opt/biz"},
      {"", "/opt/biz/a.so", "/opt/biz"},
      {"/usr/lib", "/opt/biz/a.so", "/usr/lib:/opt/biz"},
      {"/opt/biz:/usr/lib", "/opt/biz/a.so", nullptr},
      {"/usr/lib", "/a.so", nullptr},
      {"/usr/lib", "a.so", nullptr},
  };
  RunCases(':', cases, sizeof cases / sizeof cases[0]);
}

// A folder that holds the separator would read as several entries (an empty one among them is
// the current directory, a relative one another folder); a relative folder would mean another
// folder once the process changes directory, so it goes in as an absolute path or not at all.
// The load itself takes the path as given, always.
TEST(LoadFEMSearchPath, AddsOnlyAbsoluteFoldersWithoutTheSeparator) {
  const Case windows[] = {
      {"C:\\Bin", "C:\\Mods;.\\biz.dll", nullptr, "C:\\Work"},
      {"C:\\Bin", "C:\\Mods;\\biz.dll", nullptr, "C:\\Work"},
      {"C:\\Bin", "Mods\\Biz\\a.dll", "C:\\Bin;C:\\Work\\Mods\\Biz", "C:\\Work"},
      {"C:\\Bin", "..\\..\\tmp\\a.dll", "C:\\Bin;C:\\Work\\..\\..\\tmp", "C:\\Work"},
      {"C:\\Bin", "Mods\\a.dll", "C:\\Bin;C:\\Mods", "C:\\"},
      {"C:\\Bin", "\\Mods\\Biz\\a.dll", "C:\\Bin;D:\\Mods\\Biz", "D:\\Work"},
      {"C:\\Bin", "\\Mods\\a.dll", "C:\\Bin;\\\\srv\\share\\Mods", "\\\\srv\\share\\Work"},
      {"C:\\Bin", "\\\\srv\\share\\Mods\\a.dll", "C:\\Bin;\\\\srv\\share\\Mods", nullptr},
      {"C:\\Bin", "Mods\\a.dll", nullptr, nullptr},
      {"C:\\Bin", "Mods\\a.dll", nullptr, "C:\\Work;D:\\"},
      {"C:\\Bin", "C:Mods\\a.dll", nullptr, "C:\\Work"},
  };
  RunCases(';', windows, sizeof windows / sizeof windows[0]);
  const Case posix[] = {
      {"/usr/lib", "/opt/mods:/biz.so", nullptr, "/work"},
      {"/usr/lib", "/opt/mods:../../tmp/evil/biz.so", nullptr, "/work"},
      {"/usr/lib", "/opt/:mods/biz.so", nullptr, "/work"},
      {"/usr/lib", "plugins/biz.so", "/usr/lib:/work/plugins", "/work"},
      {"/usr/lib", "./plugins/biz.so", "/usr/lib:/work/./plugins", "/work"},
      {"/usr/lib", "plugins/biz.so", "/usr/lib:/plugins", "/"},
      {nullptr, "plugins/biz.so", "/work/plugins", "/work"},
      {"/usr/lib", "plugins/biz.so", nullptr, nullptr},
      {"/usr/lib", "plugins/biz.so", nullptr, "/wo:rk"},
      {"/work/plugins", "plugins/biz.so", nullptr, "/work"},
  };
  RunCases(':', posix, sizeof posix / sizeof posix[0]);
}

// A directory cut from a shortened copy of the path would be another directory.
TEST(LoadFEMSearchPath, LongPathLeavesTheVariableAloneButIsLoadedWhole) {
  const std::string dir = "C:\\" + std::string(240, 'd');
  const std::string fits = dir + "\\" + std::string(259 - dir.size() - 1, 'f');
  const std::string tooLong = fits + "f";
  ASSERT_EQ(fits.size(), 259u);
  const std::string extended = "C:\\Bin;" + dir;
  const Case cases[] = {
      {"C:\\Bin", fits.c_str(), extended.c_str()},
      {"C:\\Bin", tooLong.c_str(), nullptr},
  };
  RunCases(';', cases, 2);
}

TEST(LoadFEMSearchPath, LoadFHMNeverTouchesTheVariable) {
  for (const char* module : {"C:\\Mods\\Biz\\a.dll", "D:/plug/x.dll", "C:\\a.dll", "a.dll"}) {
    FakePlatform fake;
    fake.searchPathSet = true;
    fake.searchPath = "C:\\Bin";
    EXPECT_EQ(LoadFHM(module), nullptr);
    EXPECT_EQ(fake.loadedPaths.size(), 1u) << module;
    EXPECT_TRUE(fake.searchPathWrites.empty()) << module;
  }
}

// dlopen hands out the program itself for a null or empty name; neither is a module path.
TEST(LoadFEMSearchPath, NullAndEmptyPathsAreRefusedWithoutTouchingAnything) {
  FakePlatform fake;
  fake.searchPathSet = true;
  fake.searchPath = "C:\\Bin";
  EXPECT_EQ(LoadFEM(nullptr), nullptr);
  EXPECT_EQ(LoadFEM(""), nullptr);
  EXPECT_EQ(LoadFHM(nullptr), nullptr);
  EXPECT_EQ(LoadFHM(""), nullptr);
  EXPECT_TRUE(fake.loadedPaths.empty());
  EXPECT_TRUE(fake.searchPathWrites.empty());
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VZ_SANITIZED_ALLOCATOR 1  // refuses impossible sizes by stopping the program
#endif
#endif

#if !defined(VZ_SANITIZED_ALLOCATOR)
namespace {

// Reports a value larger than any allocation can hold.
class HugeSearchPath : public FakePlatform {
 public:
  size_t GetSearchPath(char* buffer, size_t bufferSize) override {
    const size_t huge = static_cast<size_t>(-1) / 2 + 1;
    return bufferSize < huge ? huge : FakePlatform::GetSearchPath(buffer, bufferSize);
  }
};

}  // namespace

TEST(LoadFEMSearchPath, NoMemoryForTheValueLeavesTheVariableAloneAndStillLoads) {
  HugeSearchPath fake;
  EXPECT_EQ(LoadFEM("C:\\Mods\\Biz\\a.dll"), nullptr);
  EXPECT_EQ(fake.loadedPaths.size(), 1u);
  EXPECT_TRUE(fake.searchPathWrites.empty());
}
#endif
