// A client of the MSVC-ABI DLL, compiled as a client of Microsoft's compiler sees it: the same
// mode (clang for i686-pc-windows-msvc), the public header only, no C++ standard library run
// time. It checks what such a client depends on:
//   - the records' sizes and member offsets (static assertions, in this mode too);
//   - the vtable of CQdDict2: the destructor, then its five operations in their documented
//     order, each slot holding the DLL's exported function of that name, and calls through the
//     slot numbers and through base pointers;
//   - a client class derived from CQdDict2: its override reached from the library's own code,
//     the library's dynamic_cast recognising it, delete through the virtual destructor;
//   - a request and an answer written and read with the cache and the cookies, the answer byte
//     for byte the shipped capture, the coded item forms and every byte value;
//   - the cache, the cookies, the byte stream, the container, the shared records' assignment,
//     the module loader, the frame functions and the C interface;
//   - the runtime of platform/msvc: in this program, its static initialisers, an exception thrown
//     and caught, a function-local static initialised once by racing threads; in a DLL on the
//     library's DLL runtime, a static object made at load and destroyed at unload;
//   - every other public and protected member of the export list (the protected ones through
//     derived classes, as a client reaches them), each exported vtable with its type information,
//     and the C functions that the C client leaves out: the test abi_client_reach compares this
//     program's imports and the C client's with cmake/exports-msvc.txt.
// Usage: vz_abi_client <source root> <business module> <handler module> <runtime module>
// (the modules: Windows paths of the DLLs that tests/msvc/CMakeLists.txt builds). Prints
// "abi_client: ok" and exits with 0 when every check holds; otherwise names each failed check.
#include <VIVozuZar/VIVozuZar.h>
#include <VIVozuZar/capi/vivozuzar_c.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

int g_failures = 0;

#define CHECK(cond)                                                     \
  do {                                                                  \
    if (!(cond)) {                                                      \
      std::printf("abi_client: FAILED line %d: %s\n", __LINE__, #cond); \
      ++g_failures;                                                     \
    }                                                                   \
  } while (0)

// ---- the records ----------------------------------------------------------------------------
// The layouts every client of the DLL shares, whatever its compiler.
static_assert(sizeof(tagFIELDINFO) == 35 && offsetof(tagFIELDINFO, wWidth) == 4 &&
                  offsetof(tagFIELDINFO, szDesc) == 6 && offsetof(tagFIELDINFO, byVisible) == 27 &&
                  offsetof(tagFIELDINFO, byCache) == 28 && offsetof(tagFIELDINFO, byReserved) == 29,
              "tagFIELDINFO");
static_assert(sizeof(tagQDSTRUCT_INFO) == 8 && offsetof(tagQDSTRUCT_INFO, wFieldNum) == 2 &&
                  offsetof(tagQDSTRUCT_INFO, pwFieldID) == 4,
              "tagQDSTRUCT_INFO");
static_assert(sizeof(tagQDCACHE_STRC) == 8 && offsetof(tagQDCACHE_STRC, length) == 2 &&
                  offsetof(tagQDCACHE_STRC, data) == 4,
              "tagQDCACHE_STRC");
static_assert(sizeof(tagPOLYMERINFO) == 16 && offsetof(tagPOLYMERINFO, pbyData) == 4 &&
                  offsetof(tagPOLYMERINFO, dwDataLength) == 8 &&
                  offsetof(tagPOLYMERINFO, dwMaxDataLength) == 12,
              "tagPOLYMERINFO");
static_assert(sizeof(tagFEMFUNCS) == 48 && offsetof(tagFEMFUNCS, pfnStateNotify) == 44,
              "tagFEMFUNCS");
static_assert(sizeof(tagFHMFUNCS) == 24 && offsetof(tagFHMFUNCS, pfnMaintenance) == 20,
              "tagFHMFUNCS");
static_assert(sizeof(tagHQINFO) == 118 && sizeof(tagHQSCINFO) == 168 &&
                  sizeof(tagHQSCINFO2) == 195 && sizeof(tagHKHQINFO) == 131 &&
                  sizeof(tagL2HQINFO) == 225 && sizeof(tagFEMTASKSETINFO) == 20 &&
                  sizeof(tagFEMNOTIFYINFO) == 271 && sizeof(tagFEMRAWNOTIFYINFO) == 275,
              "shared records");
static_assert(sizeof(vz_field_info) == 36 && offsetof(vz_field_info, desc) == 6 &&
                  offsetof(vz_field_info, reserved) == 29,
              "vz_field_info");

// ---- files ----------------------------------------------------------------------------------

char g_root[512];

void Path(char* out, size_t size, const char* relative) {
  std::snprintf(out, size, "%s/%s", g_root, relative);
}

// The whole file into a buffer of the client's heap, with a zero byte after it; exits with 2
// when it cannot be read.
char* ReadFile(const char* relative, size_t* size) {
  char path[640];
  Path(path, sizeof path, relative);
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::printf("abi_client: cannot open %s\n", path);
    std::exit(2);
  }
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (bytes == nullptr || std::fread(bytes, 1, static_cast<size_t>(n), f) != size_t(n)) {
    std::printf("abi_client: cannot read %s\n", path);
    std::exit(2);
  }
  bytes[n] = '\0';
  std::fclose(f);
  *size = static_cast<size_t>(n);
  return bytes;
}

// The example dictionary (examples/quote-dict.xml), with its mapping when asked.
void Fill(CQdDict2& dict, bool mapped) {
  char path[640];
  Path(path, sizeof path, "examples/quote-dict.xml");
  CHECK(dict.ImportFromXML(path) == 1);
  if (mapped) {
    Path(path, sizeof path, "examples/quote-mapper.xml");
    CHECK(dict.LoadFieldsMapper(path, 1) == 1);
  }
}

// Field and structure numbers of the example dictionary. The alias 2070 exists only in the
// mapped view.
enum : uint16_t {
  kSessionId = 101,
  kAccount = 103,
  kPassword = 104,
  kOpStation = 105,
  kName = 202,
  kQuantity = 303,
  kStartPos = 500,
  kRequestNum = 501,
  kMappedAlias = 2070,
};
enum : uint16_t { kOrderQuery = 10, kOrderQueryAnswer = 11 };

// ---- the vtable of CQdDict2 -----------------------------------------------------------------

// The slots as the DLL fills them: __thiscall, the object in ECX.
typedef int(__thiscall* ExportSlot)(const void* self, void* buffer, uint32_t& size);
typedef int(__thiscall* ImportUsedSlot)(void* self, const void* buffer, uint32_t size,
                                        uint32_t& used);
typedef int(__thiscall* ImportSlot)(void* self, const void* buffer, uint32_t size);
typedef int(__thiscall* FromXmlSlot)(void* self, const char* path);
typedef const char*(__thiscall* AttribSlot)(const void* self, const char* name);
typedef void*(__thiscall* DeletingSlot)(void* self, unsigned flags);

void* const* VtableOf(const void* object) {
  return *static_cast<void* const* const*>(object);
}

HMODULE Dll() {
  return GetModuleHandleA("VIVozuZar.dll");
}

// The five operations' decorated names, in slot order 1 to 5.
const char* const kOperations[] = {
    "?ExportCommon@CQdDict2@@UBEHPAXAAI@Z",   "?ImportCommonAndGetUsed@CQdDict2@@UAEHPBXIAAI@Z",
    "?ImportCommon@CQdDict2@@UAEHPBXI@Z",     "?ImportFromXML@CQdDict2@@UAEHPBD@Z",
    "?GetExtendAttrib@CQdDict2@@UBEPBDPBD@Z",
};

void CheckVtable() {
  CQdDict2* dict = new CQdDict2(0x0102, 7);
  void* const* vtable = VtableOf(dict);
  // The object that the DLL's constructor made points at the DLL's exported vtable.
  CHECK(Dll() != nullptr);
  CHECK(reinterpret_cast<const void*>(vtable) ==
        reinterpret_cast<const void*>(GetProcAddress(Dll(), "??_7CQdDict2@@6B@")));
  for (int slot = 1; slot <= 5; ++slot) {
    const FARPROC named = GetProcAddress(Dll(), kOperations[slot - 1]);
    if (named == nullptr || reinterpret_cast<void*>(named) != vtable[slot]) {
      std::printf("abi_client: FAILED slot %d is not %s\n", slot, kOperations[slot - 1]);
      ++g_failures;
    }
  }
  // Slot 0, the destructor's, is none of the operations.
  for (int slot = 1; slot <= 5; ++slot) CHECK(vtable[0] != vtable[slot]);
  CQdDict2 other;

  // Calls through the slot numbers.
  char path[640];
  Path(path, sizeof path, "examples/quote-dict.xml");
  CHECK(reinterpret_cast<FromXmlSlot>(vtable[4])(dict, path) == 1);
  CHECK(dict->GetStructNum() == 14 && dict->GetVersion() == 0x030C);
  CHECK(reinterpret_cast<AttribSlot>(vtable[5])(dict, "anything") == nullptr);
  uint32_t size = 0;
  CHECK(reinterpret_cast<ExportSlot>(vtable[1])(dict, nullptr, size) == 0);
  static unsigned char image[16384];
  size = sizeof image;
  CHECK(reinterpret_cast<ExportSlot>(vtable[1])(dict, image, size) == 1 && size > 100);
  uint32_t used = 0;
  CHECK(reinterpret_cast<ImportUsedSlot>(vtable[2])(&other, image, size, used) == 1 &&
        used == size);
  CHECK(other.GetStructNum() == 14 && other.GetBuildNo() == 20517);
  CHECK(reinterpret_cast<ImportSlot>(vtable[3])(&other, image, 10) == 0);

  // The client's dynamic_cast over the type information of the DLL's object.
  CQdDict* base = dict;
  CHECK(dynamic_cast<CQdDict2*>(base) == dict);
  delete dict;
  // The destructor slot with "delete" set (1) destroys and frees the object.
  CQdDict2* again = new CQdDict2(uint16_t(1), uint16_t(2));
  reinterpret_cast<DeletingSlot>(VtableOf(again)[0])(again, 1);
}

// ---- a client's own dictionary --------------------------------------------------------------

int g_clientDestroyed = 0;

class ClientDict : public CQdDict2 {
 public:
  ClientDict() : CQdDict2(uint16_t(9), uint16_t(9)) {}
  ~ClientDict() override { ++g_clientDestroyed; }
  int ImportCommonAndGetUsed(const void* buffer, uint32_t size, uint32_t& used) override {
    ++imports;
    return CQdDict2::ImportCommonAndGetUsed(buffer, size, used);
  }
  const char* GetExtendAttrib(const char* name) const override {
    return std::strcmp(name, "owner") == 0 ? "client" : nullptr;
  }
  int imports = 0;
};

// A dictionary derived from the registry alone: the library's cast to CQdDict2 fails for it.
class PlainDict : public CQdDict {
 public:
  PlainDict() {}
};

void CheckClientDictionary() {
  CQdDict2 source;
  Fill(source, true);
  static unsigned char image[16384];
  uint32_t size = sizeof image;
  CHECK(source.ExportCommon(image, size) == 1);

  ClientDict* client = new ClientDict;
  CQdDict2* asLibrary = client;
  // The library's ImportCommon calls ImportCommonAndGetUsed through the vtable: the override.
  CHECK(asLibrary->ImportCommon(image, size) == 1);
  CHECK(client->imports == 1);
  CHECK(std::strcmp(asLibrary->GetExtendAttrib("owner"), "client") == 0);
  CHECK(asLibrary->GetExtendAttrib("other") == nullptr);
  // The client's own table in the same slot order: its overrides and the DLL's operations.
  void* const* mine = VtableOf(client);
  CHECK(std::strcmp(reinterpret_cast<AttribSlot>(mine[5])(client, "owner"), "client") == 0);
  uint32_t used = 0;
  CHECK(reinterpret_cast<ImportUsedSlot>(mine[2])(client, image, size, used) == 1 && used == size &&
        client->imports == 2);
  static unsigned char again[16384];
  uint32_t againSize = sizeof again;
  CHECK(reinterpret_cast<ExportSlot>(mine[1])(client, again, againSize) == 1 && againSize == size &&
        std::memcmp(again, image, size) == 0);
  // The mapped lookups find the mapping through the library's dynamic_cast of this object,
  // whose type information is the client's: the alias is there only in the mapped view.
  CHECK(client->GetFieldInfo(kMappedAlias) != nullptr);
  CHECK(client->GetFieldInfoNoMapping(kMappedAlias) == nullptr);
  CHECK(client->GetFieldNum(kOrderQueryAnswer) == client->GetMappedFieldNum(kOrderQueryAnswer));
  // The cast that fails: the tables answer.
  PlainDict plain;
  tagFIELDINFO field = *source.GetFieldInfoNoMapping(kName);
  CHECK(plain.RegisterFieldInfo(&field, 1) == 1);
  CHECK(plain.GetFieldInfo(kName) != nullptr && plain.GetFieldInfo(kMappedAlias) == nullptr);

  // Delete through the library's class: the client's destructor, then the library's.
  delete asLibrary;
  CHECK(g_clientDestroyed == 1);
}

// ---- messages -------------------------------------------------------------------------------

const char kQuerySucceeded[] = "\xB2\xE9\xD1\xAF\xB3\xC9\xB9\xA6";
const char kSecondName[] = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";  // field 202 of row 2

// The shipped answer (examples/order-query-answer.msg) read with a cache, then written again
// from what was read, the cookies from the cache: the same bytes.
void CheckAnswer(CQdDict2& dict) {
  size_t shippedSize = 0;
  char* shipped = ReadFile("examples/order-query-answer.msg", &shippedSize);
  CQdCache cache;
  CQdCommon in(&dict, &cache);
  // The text and its terminating zero byte, as a message is passed on.
  CHECK(in.CreateStructToRead(kOrderQueryAnswer, shipped, uint32_t(shippedSize + 1)) == 0);
  char message[64], nextPage[16], text[128];
  CHECK(in.GetReturnNo() == 0 && in.GetTotalReturn() == 25 && in.GetLineCount() == 3);
  CHECK(std::strcmp(in.GetErrmsg(message, sizeof message), kQuerySucceeded) == 0);
  CHECK(std::strcmp(in.GetNextPageId(nextPage, sizeof nextPage), "P3") == 0);  // as written
  CHECK(std::strcmp(in.GetCookies(text, sizeof text), "101=S8F3A61C2&105=10.0.8.15") == 0);

  static char buffer[4096];
  CQdCommon out(&dict);
  CHECK(out.CreateStruct(kOrderQueryAnswer, buffer, sizeof buffer) == 0);
  const long columns = in.GetFieldNum();
  CHECK(columns == 10);
  for (uint16_t row = 1; row <= 3; ++row) {
    CHECK(in.MoveToLine(row) == 1);
    for (long c = 0; c < columns; ++c) {
      CHECK(in.GetItemValue(uint16_t(c), text, sizeof text) != nullptr);
      CHECK(out.AddItemValue(text) == 1);
    }
    CHECK(out.AddLine() == 1);
  }
  CHECK(in.MoveToLine(2) == 1 && in.GetItemValueFromID(kName, text, sizeof text) != nullptr &&
        std::strcmp(text, kSecondName) == 0 && in.GetItemLongValueFromID(kQuantity) == 500);

  CQdCookies cookies;
  const uint16_t kCookieFields[] = {kSessionId, kOpStation};
  for (uint16_t field : kCookieFields) {
    unsigned char value[32];
    uint16_t length = 0;
    CHECK(cache.GetCacheItemAsBinary(field, sizeof value - 1, value, &length) == 1);
    value[length] = '\0';
    CHECK(cookies.AddCookies(field, reinterpret_cast<const char*>(value)) == 1);
  }
  // A copy of the cache holds its own values.
  CQdCache copy(cache);
  unsigned char copied[32];
  uint16_t copiedLength = 0;
  CHECK(copy.GetCacheItemAsBinary(kOpStation, sizeof copied, copied, &copiedLength) == 1 &&
        copiedLength == 9 && std::memcmp(copied, "10.0.8.15", 9) == 0);
  CHECK(copy.GetCacheItemAsBinary(kAccount, sizeof copied, copied, &copiedLength) == 0);
  CHECK(out.SetReturn2(in.GetReturnNo(), message, in.GetTotalReturn(), &cookies, nextPage + 1) ==
        1);
  CHECK(out.GetUsedBufferLen() == shippedSize + 1 &&
        std::memcmp(out.GetBufferAddress(), shipped, shippedSize + 1) == 0);
  std::free(shipped);

  // The reader of whole messages, over the dictionary's own record of the structure.
  vz::CMessageReader reader(*dict.GetStructInfoNoMapping(kOrderQueryAnswer),
                            vz::MessageKind::kAnswer);
  CHECK(reader.Feed(out.GetBufferAddress(), out.GetUsedBufferLen() - 1) && reader.Finish());
  vz::LineView line;
  int lines = 0;
  unsigned char value[32];
  uint32_t got = 0;
  while (reader.Next(&line)) {
    if (line.number == 2) {
      CHECK(vz::DecodeItem(line.Item(3), vz::kItemPlain, value, sizeof value, &got) ==
                vz::DecodeResult::kDecoded &&
            got == 8 && std::memcmp(value, kSecondName, 8) == 0);
    }
    ++lines;
  }
  CHECK(lines == 4);
}

// The version text of a dictionary file, read by the C runtime's conversion in this build:
// correctly rounded once to double, an exponent no part of it.
void CheckDictionaryVersions() {
  const struct {
    const char* text;
    uint16_t version;
  } kCases[] = {
      {"1.02", 0x0102},
      {"2.01", 0x0200},
      {"0.9999999999999999", 0x0063},
      {"1.0199999999999999", 0x0101},
      {"2.0100000000000000000000001", 0x0200},
      {"1.5e3", 0x0132},
      {"", 0},
  };
  for (const auto& c : kCases) {
    char xml[128];
    const int n = std::snprintf(xml, sizeof xml, "<root><version>%s</version></root>", c.text);
    FILE* f = std::fopen("abi-client-version.xml", "wb");
    CHECK(f != nullptr && n > 0 && std::fwrite(xml, 1, size_t(n), f) == size_t(n));
    if (f == nullptr) return;
    std::fclose(f);
    CQdDict2 dict(uint16_t(7), uint16_t(8));
    CHECK(dict.ImportFromXML("abi-client-version.xml") == 1);
    if (dict.GetVersion() != c.version) {
      std::printf("abi_client: FAILED version \"%s\" read as 0x%04X\n", c.text, dict.GetVersion());
      ++g_failures;
    }
  }
  std::remove("abi-client-version.xml");
}

// The order query: the session's fields from the cache, the account enciphered.
void CheckRequest(CQdDict2& dict) {
  CQdCache cache;
  CHECK(cache.SetCacheItemAsBinary(kSessionId, reinterpret_cast<const unsigned char*>("S1"), 2) ==
        1);
  static char buffer[1024];
  CQdCommon request(&dict, &cache);
  CHECK(request.CreateStruct(kOrderQuery, buffer, sizeof buffer) == 0);
  CHECK(request.SetItemLongValue(kStartPos, 0) == 1);
  CHECK(request.SetItemLongValue(kRequestNum, 50) == 1);
  CHECK(request.SetItemValue(kAccount, "310001234567", 1) == 1);
  CHECK(request.AddLine() == 1);

  CQdCommon in(&dict);
  CHECK(in.CreateStruct(kOrderQuery, request.GetBufferAddress(), request.GetUsedBufferLen()) == 0);
  char text[64];
  CHECK(in.GetItemValueFromID(kAccount, text, sizeof text, 1, 0) != nullptr &&
        std::strcmp(text, "310001234567") == 0);
  CHECK(in.GetItemValueFromID(kAccount, text, sizeof text, 0, 0) != nullptr &&
        std::strcmp(text, "310001234567") != 0);
  CHECK(in.GetItemLongValueFromID(kRequestNum, 0) == 50);
}

// The coded forms of an item and every byte value through the escape code.
void CheckCodedItems(CQdDict2& dict) {
  static unsigned char all[256], back[512];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  static char buffer[4096];
  const int kForms[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& form : kForms) {
    CQdCommon out(&dict);
    CHECK(out.CreateStruct(kOrderQueryAnswer, buffer, sizeof buffer) == 0);
    CHECK(out.AddItemBinaryValue(all, sizeof all, form[0], form[1]) == 1);
    CHECK(out.AddLine() == 1);
    CHECK(out.SetReturn(0, nullptr, 1) == 1);
    CQdCommon in(&dict);
    CHECK(in.CreateStructToRead(kOrderQueryAnswer, buffer, out.GetUsedBufferLen()) == 0);
    uint16_t length = 0;
    CHECK(in.GetItemBinaryValue(0, sizeof back, back, &length, form[0], form[1]) == 1 &&
          length == sizeof all && std::memcmp(back, all, sizeof all) == 0);
  }
  // The digit code of the 4X operations.
  CQdCommon out(&dict);
  CHECK(out.CreateStruct(kOrderQuery, buffer, sizeof buffer) == 0);
  CHECK(out.SetItemValue4X(kAccount, "AB12", 1) == 1);
  CHECK(out.AddLine() == 1);
  CQdCommon in(&dict);
  CHECK(in.CreateStruct(kOrderQuery, buffer, out.GetUsedBufferLen()) == 0);
  char text[64];
  CHECK(in.GetItemValueFromID4X(kAccount, text, sizeof text, 1) != nullptr &&
        std::strcmp(text, "AB12") == 0);
}

// ---- the containers and the shared records --------------------------------------------------

void CheckContainers() {
  unsigned char bytes[64];
  CByteStream stream(bytes, sizeof bytes, 0);
  CHECK(stream.WriteUShort(0x1234) == 1 && stream.WriteLong(-5) == 1 &&
        stream.WriteDouble(2.5) == 1 && stream.WriteString("abc") == 1);
  CHECK(bytes[0] == 0x34 && bytes[1] == 0x12);  // little-endian
  stream.SeekToBegin();
  unsigned short u = 0;
  long l = 0;
  double d = 0;
  char s[8];
  CHECK(stream.ReadUShort(u) == 1 && u == 0x1234 && stream.ReadLong(l) == 1 && l == -5);
  CHECK(stream.ReadDouble(d) == 1 && d == 2.5 && stream.ReadString(s, sizeof s) == 1 &&
        std::strcmp(s, "abc") == 0);
  CByteStream copy(stream);
  CHECK(copy.GetUsed() == stream.GetUsed());

  unsigned char store[128];
  CPolymer polymer;
  CHECK(polymer.Create(store, sizeof store, 0) == 1 && polymer.GetUsedLength() == 21);
  tagPOLYMERINFO info;
  CHECK(polymer.SetData(7, reinterpret_cast<const unsigned char*>("xyz"), 3, &info) == 1);
  CHECK(info.dwDataLength == 3 && std::memcmp(info.pbyData, "xyz", 3) == 0);
  CHECK(polymer.SetString(9, -1, "text", -1) == 1 && polymer.IsDataExist(9) == 1);
  CPolymer reopened;
  CHECK(reopened.Create(store, sizeof store, polymer.GetUsedLength()) == 1);
  CHECK(reopened.GetDataLength(7) == 3 &&
        std::strcmp(reinterpret_cast<const char*>(reopened.GetDataAddr(9)), "text") == 0);
  CHECK(reopened.DelData(7) == 1 && reopened.IsDataExist(7) == 0);

  // Every exported class with a virtual destructor, made on the client's heap and deleted
  // through the DLL's deleting destructor (both heaps are ucrtbase's).
  delete new CQdCache;
  delete new CQdCookies;
  delete new CByteStream(bytes, sizeof bytes, 0);
  delete new CPolymer;
  delete new CQdCommon;

  // The records' assignment is the DLL's, all bytes copied.
  tagFEMRAWNOTIFYINFO from, to;
  for (size_t i = 0; i < sizeof from; ++i) {
    from.byData[i] = static_cast<unsigned char>(i * 7);
    to.byData[i] = 0;
  }
  to = from;
  CHECK(std::memcmp(&to, &from, sizeof to) == 0);
  tagFIELDINFO a = {}, b = {};
  a.wFieldID = 77;
  std::memcpy(a.szDesc, "desc", 5);
  b = a;
  CHECK(b.wFieldID == 77 && std::strcmp(b.szDesc, "desc") == 0);
}

// ---- the module loader, the frame functions, the C interface --------------------------------

typedef int(__cdecl* ModuleEntry)();

void CheckModules(const char* business, const char* handler) {
  tagFEMFUNCS* fem = LoadFEM(business);
  CHECK(fem != nullptr);
  if (fem != nullptr) {
    CHECK(reinterpret_cast<ModuleEntry>(fem->pfnGetInformation)() == 1);
    CHECK(reinterpret_cast<ModuleEntry>(fem->pfnStateNotify)() == 11);
    FreeFEM(fem);
  }
  // The module's directory joined the search path.
  static char path[32768];
  const DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
  const char* slash = std::strrchr(business, '\\');
  char directory[512] = "";
  if (slash != nullptr && size_t(slash - business) < sizeof directory) {
    std::memcpy(directory, business, size_t(slash - business));
    directory[slash - business] = '\0';
  }
  CHECK(n > 0 && n < sizeof path && directory[0] != '\0' &&
        std::strstr(path, directory) != nullptr);
  tagFHMFUNCS* fhm = LoadFHM(handler);
  CHECK(fhm != nullptr);
  if (fhm != nullptr) {
    CHECK(reinterpret_cast<ModuleEntry>(fhm->pfnFuncHandler)() == 4);
    CHECK(reinterpret_cast<ModuleEntry>(fhm->pfnMaintenance)() == 5);
    FreeFHM(fhm);
  }
  CHECK(LoadFEM("Z:\\no\\such\\module.dll") == nullptr);
  CHECK(LoadFHM(nullptr) == nullptr);
  FreeFEM(nullptr);
}

void CheckFrameAndC() {
  char version[8];
  std::memset(version, 'X', sizeof version);
  VIVozuZarGetVer(version, sizeof version);
  CHECK(std::strcmp(version, "1.02") == 0);
  VIVozuZarGetVer(version, 3);
  CHECK(std::strcmp(version, "1.") == 0);
  VIVozuZarTrace("abi_client: trace %d", 3);  // to the debugger channel: only returns

  size_t n = 0;
  char text[64];
  CHECK(vz_version(text, sizeof text, &n) == VZ_OK && std::strcmp(text, "1.02") == 0);
  CHECK(vz_escape_encode("A|\r\n", 4, text, sizeof text, &n) == VZ_OK &&
        std::strcmp(text, "A\\s\\r\\n") == 0);
  CHECK(vz_base64_encode("abc", 3, text, sizeof text, &n) == VZ_OK &&
        std::strcmp(text, "YWJj") == 0);
  unsigned char back[8];
  CHECK(vz_base64_decode("YQ=", 3, back, sizeof back, &n) == VZ_E_INVALID);
  vz_dict* dict = nullptr;
  CHECK(vz_dict_create(0x0102, 3, &dict) == VZ_OK);
  uint16_t v = 0, b = 0;
  CHECK(vz_dict_version(dict, &v, &b) == VZ_OK && v == 0x0102 && b == 3);
  vz_dict_free(dict);
}

// ---- this program's runtime -----------------------------------------------------------------

void CheckExceptions() {
  bool caught = false;
  try {
    // More than a 32-bit process can have: the throwing operator new of platform/msvc, called
    // as a function (a new-expression whose block is unused may be left out).
    void* p = ::operator new(size_t(0xF0000000u));
    ::operator delete(p);
  } catch (const std::bad_alloc& e) {
    caught = std::strcmp(e.what(), "std::bad_alloc") == 0;
  }
  CHECK(caught);
  CHECK(::operator new(size_t(0xF0000000u), std::nothrow) == nullptr);
}

// A static object with a constructor: run by this program's entry before main.
class Started {
 public:
  Started() : value_(GetCurrentProcessId() | 1u) {}
  DWORD value() const { return value_; }

 private:
  DWORD value_;
};
Started g_started;

int g_unloadNotices = 0;
void __cdecl OnUnload() {
  ++g_unloadNotices;
}

// A DLL on the DLL runtime of the library (RuntimeModule.cpp): its static object is made when it
// is loaded and destroyed when it is unloaded.
void CheckDllRuntime(const char* path) {
  CHECK(g_started.value() != 0);
  HMODULE module = LoadLibraryA(path);
  CHECK(module != nullptr);
  if (module == nullptr) return;
  typedef int(__cdecl * Value)(void);
  typedef void(__cdecl * OnUnloadSetter)(void(__cdecl*)(void));
  const Value value = reinterpret_cast<Value>(GetProcAddress(module, "vz_runtime_module_value"));
  const OnUnloadSetter setter =
      reinterpret_cast<OnUnloadSetter>(GetProcAddress(module, "vz_runtime_module_on_unload"));
  CHECK(value != nullptr && setter != nullptr);
  if (value == nullptr || setter == nullptr) return;
  CHECK(value() == static_cast<int>(GetCurrentProcessId() % 1000u) + 1000);
  setter(OnUnload);
  CHECK(g_unloadNotices == 0);
  CHECK(FreeLibrary(module) != 0);
  CHECK(g_unloadNotices == 1);
}

// The processor model that __builtin_cpu_supports reads, filled by platform/msvc (the DLL's
// codecs choose their vector forms by it), against the system's own answer.
void CheckProcessorModel() {
  __builtin_cpu_init();
  const struct {
    bool model;
    DWORD feature;
  } kFeatures[] = {
      {__builtin_cpu_supports("sse2") != 0, PF_XMMI64_INSTRUCTIONS_AVAILABLE},
      {__builtin_cpu_supports("sse3") != 0, PF_SSE3_INSTRUCTIONS_AVAILABLE},
      {__builtin_cpu_supports("ssse3") != 0, PF_SSSE3_INSTRUCTIONS_AVAILABLE},
      {__builtin_cpu_supports("avx2") != 0, PF_AVX2_INSTRUCTIONS_AVAILABLE},
  };
  for (const auto& f : kFeatures) {
    if (f.model != (IsProcessorFeaturePresent(f.feature) != 0)) {
      std::printf("abi_client: FAILED processor feature %lu: the model says %d\n", f.feature,
                  f.model);
      ++g_failures;
    }
  }
}

volatile LONG g_initialisations = 0;

int InitialiseOnce() {
  InterlockedIncrement(&g_initialisations);
  Sleep(20);  // long enough for the other threads to arrive while it runs
  return 42;
}

DWORD WINAPI RaceForTheStatic(LPVOID result) {
  static const int value = InitialiseOnce();
  *static_cast<int*>(result) = value;
  return 0;
}

void CheckThreadSafeStatics() {
  HANDLE threads[4];
  int results[4] = {};
  for (int i = 0; i < 4; ++i)
    threads[i] = CreateThread(nullptr, 0, RaceForTheStatic, &results[i], 0, nullptr);
  WaitForMultipleObjects(4, threads, TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  CHECK(g_initialisations == 1);
  for (int r : results) CHECK(r == 42);
}

// ---- every exported member ------------------------------------------------------------------
// What the checks above leave out, so that the program reaches every public and protected name
// of the export list (the test abi_client_reach holds it to that, by its import table).

// The decorated class name in the type information that slot -1 of a vtable leads to, in
// Microsoft's layout: the complete object locator, its type descriptor at +12, and the name at +8
// of that.
const char* RttiName(const void* vtable) {
  const unsigned char* locator = static_cast<const unsigned char* const*>(vtable)[-1];
  const unsigned char* descriptor = nullptr;
  std::memcpy(&descriptor, locator + 12, sizeof descriptor);
  return reinterpret_cast<const char*>(descriptor + 8);
}

// Each exported vtable: the one an object of the DLL's constructor points at, with the type
// information of its class.
void CheckVtables() {
  unsigned char bytes[8];
  CByteStream stream(bytes, sizeof bytes, 0);
  CPolymer polymer;
  CQdCache cache;
  CQdCommon message;
  CQdCookies* cookies = new CQdCookies;  // 2 KiB: not on the stack
  CQdDict2 dict;
  const struct {
    const void* object;  // null: no object of the class alone (CQdDict's constructor is protected)
    const char* vtable;
    const char* type;
  } kClasses[] = {
      {&stream, "??_7CByteStream@@6B@", ".?AVCByteStream@@"},
      {&polymer, "??_7CPolymer@@6B@", ".?AVCPolymer@@"},
      {&cache, "??_7CQdCache@@6B@", ".?AVCQdCache@@"},
      {&message, "??_7CQdCommon@@6B@", ".?AVCQdCommon@@"},
      {cookies, "??_7CQdCookies@@6B@", ".?AVCQdCookies@@"},
      {&dict, "??_7CQdDict2@@6B@", ".?AVCQdDict2@@"},
      {nullptr, "??_7CQdDict@@6B@", ".?AVCQdDict@@"},
  };
  for (const auto& c : kClasses) {
    const void* exported = reinterpret_cast<const void*>(GetProcAddress(Dll(), c.vtable));
    if (exported == nullptr || (c.object != nullptr && VtableOf(c.object) != exported) ||
        std::strcmp(RttiName(exported), c.type) != 0) {
      std::printf("abi_client: FAILED vtable %s\n", c.vtable);
      ++g_failures;
    }
  }
  delete cookies;
}

void CheckByteStreamMembers() {
  unsigned char bytes[64];
  CByteStream out(bytes, sizeof bytes, 0);
  CHECK(out.WriteChar('c') == 1 && out.WriteByte(0xAB) == 1 && out.WriteShort(-2) == 1 &&
        out.WriteWord(0xBEEF) == 1 && out.WriteBool(1) == 1 && out.WriteInt(-70000) == 1 &&
        out.WriteULong(0x89ABCDEFul) == 1 && out.WriteUint(7u) == 1 &&
        out.WriteDWord(0x01020304ul) == 1 && out.WriteFloat(1.5f) == 1 &&
        out.WriteBinary("xy", 2) == 1);
  // 1 + 1 + 2 + 2 + 4 (a truth value is an int) + 4 * 5 + 2, little-endian.
  CHECK(out.GetUsed() == 32 && bytes[4] == 0xEF && bytes[5] == 0xBE && bytes[6] == 1 &&
        bytes[7] == 0 && bytes[14] == 0xEF && bytes[17] == 0x89);
  CByteStream in(bytes, sizeof bytes, out.GetUsed());
  char c = 0;
  unsigned char b = 0;
  short s = 0;
  unsigned short w = 0;
  int truth = 0, i = 0;
  unsigned long ul = 0, dw = 0;
  unsigned int u = 0;
  float f = 0;
  char xy[2] = {};
  CHECK(in.ReadChar(c) == 1 && c == 'c' && in.ReadByte(b) == 1 && b == 0xAB &&
        in.ReadShort(s) == 1 && s == -2 && in.ReadWord(w) == 1 && w == 0xBEEF);
  CHECK(in.ReadBool(truth) == 1 && truth == 1 && in.ReadInt(i) == 1 && i == -70000 &&
        in.ReadULong(ul) == 1 && ul == 0x89ABCDEFul && in.ReadUint(u) == 1 && u == 7u);
  CHECK(in.ReadDWord(dw) == 1 && dw == 0x01020304ul && in.ReadFloat(f) == 1 && f == 1.5f &&
        in.ReadBinary(xy, 2) == 1 && std::memcmp(xy, "xy", 2) == 0);
  CHECK(in.ReadByte(b) == 0);  // at used: nothing more to read
  in.SeekTo(2);
  CHECK(in.ReadShort(s) == 1 && s == -2);
  // An assignment shares the buffer with its own used length and position.
  CByteStream other(bytes, 4, 0);
  other = in;
  CHECK(other.GetUsed() == 32 && other.ReadWord(w) == 1 && w == 0xBEEF);
  other.SeekToEnd();
  CHECK(other.WriteByte(0x5A) == 1 && other.GetUsed() == 33 && bytes[32] == 0x5A);
  other.Truncate();
  CHECK(other.GetUsed() == 0 && other.ReadByte(b) == 0 && bytes[32] == 0x5A);
}

// The protected members, reached as a derived class of the client reaches them.
class ClientPolymer : public CPolymer {
 public:
  void Check(unsigned char present, unsigned char absent) {
    CHECK(CalcIdxNumPerBlk() == 4 && CalcIdxBufSizePerBlk() == 20);
    CHECK(CalcMaxIdxNum(5) >= 5 && CalcIdxBufSize(5) == 5u * CalcMaxIdxNum(5));
    CHECK(CalcMaxIdxNum(253) == 0);
    unsigned char index = 0xEE;
    CHECK(FindKeyOffset(present, index) != 0xFFFFFFFFu && index != 0xEE);
    index = 0xEE;
    CHECK(FindKeyOffset(absent, index) == 0xFFFFFFFFu && index == 0xEE);
  }
};

void CheckPolymerMembers() {
  unsigned char store[128];
  ClientPolymer polymer;
  CHECK(polymer.Create(store, sizeof store, 0) == 1);
  CHECK(polymer.SetData(3, reinterpret_cast<const unsigned char*>("abc"), 3, nullptr) == 1);
  polymer.Check(3, 4);
  // A copy and an assignment are views of the same buffer.
  CPolymer copy(polymer);
  CPolymer assigned;
  assigned = polymer;
  unsigned char out[8];
  CHECK(copy.GetData(3, out, sizeof out) == 3 && std::memcmp(out, "abc\0\0", 5) == 0);
  CHECK(assigned.GetData(3, out, 2) == 0xFFFFFFFFu && out[0] == 0 && out[1] == 0);
  CHECK(assigned.GetData(4, out, sizeof out) == 0xFFFFFFFFu);
}

class ClientCache : public CQdCache {
 public:
  void Check() {
    CHECK(FindCacheItem(kAccount) == -1);
    const long added = FindOrAllocCacheItem(kAccount);
    CHECK(added >= 0 && FindCacheItem(kAccount) == added &&
          FindOrAllocCacheItem(kAccount) == added);
    CHECK(items[added].fieldID == kAccount && items[added].length == 0);
  }
};

void CheckCacheMembers() {
  ClientCache cache;
  cache.Check();
  CHECK(cache.SetCacheItemAsBinary(kSessionId, reinterpret_cast<const unsigned char*>("S9"), 2) ==
        1);
  CQdCache assigned;
  assigned = cache;
  unsigned char value[8];
  uint16_t length = 0;
  CHECK(assigned.GetCacheItemAsBinary(kSessionId, sizeof value, value, &length) == 1 &&
        length == 2 && std::memcmp(value, "S9", 2) == 0);
  // The entry record as the cache keeps it.
  tagQDCACHE_STRC entry;
  CHECK(entry.fieldID == 0 && entry.length == 0 && entry.data == nullptr);

  // 2 KiB each: not on the stack.
  CQdCookies* cookies = new CQdCookies;
  CHECK(cookies->AddCookies(kSessionId, "S9") == 1 && cookies->AddCookies(kOpStation, "h") == 1);
  CQdCookies* copy = new CQdCookies(*cookies);
  CHECK(std::strcmp(copy->GetCookies(), "101=S9&105=h") == 0 && copy->GetCookiesLength() == 12);
  CHECK(copy->AddCookies(kAccount, "a") == 1);
  *copy = *cookies;
  CHECK(copy->GetCookiesLength() == 12);
  delete copy;
  delete cookies;
}

tagFIELDINFO Field(uint16_t id, const char* desc, uint8_t cache) {
  tagFIELDINFO f = {};
  f.wFieldID = id;
  std::snprintf(f.szDesc, sizeof f.szDesc, "%s", desc);
  f.byVisible = 1;
  f.byCache = cache;
  return f;
}

// A dictionary of a client's own making: the registration, the overrides and the protected
// members, as a derived class reaches them.
class BuiltDict : public CQdDict2 {
 public:
  BuiltDict() : CQdDict2(uint16_t(0x0200), uint16_t(5)) {}
  void CheckProtected() {
    CHECK(FindFieldInfo(7) >= 0 && FindFieldInfo(9999) == -1);
    CHECK(FindStructInfo(41) == 1 && FindStructInfo(9999) == -1);
    CHECK(PlainFieldNum(40) == 3 && PlainFieldID(40, 2) == 9);
    CHECK(PlainFieldInfo(8) != nullptr && PlainStructInfo(40) != nullptr);
    const uint32_t changes = GetChangeCount();
    NoteChange();
    CHECK(GetChangeCount() != changes);
    CHECK(EnsureMapper() != nullptr);
    // The tables' own set operations: a replacing set overwrites, a plain one keeps.
    // The workers of the registration: an appending field set, an appending structure set, a
    // replacing list.
    const tagFIELDINFO added = Field(11, "eleven", 0);
    CHECK(SetFieldInfo(&added, 1, 0) == 1 && PlainFieldInfo(11) != nullptr);
    const uint16_t structs[] = {44};
    CHECK(SetStruct(structs, 1, 0) == 1 && FindStructInfo(44) >= 0);
    const uint16_t fields[] = {11, 7};
    CHECK(SetStructField(41, fields, 2, 1) == 1 && PlainFieldNum(41) == 2 &&
          PlainFieldID(41, 1) == 7);
    // The helpers of the constructors that read build dates and times.
    int32_t n = 0;
    myBuildDate2Long("Feb  5 2009", &n);
    CHECK(n == 20090205);
    myBuildTime2Long("05:07:09", &n);
    CHECK(n == 50709);
    CHECK(myTimeFromString("no time") == 0);
    char text[] = " a , [b,c] ,";
    char* parts[4];
    CHECK(myParseStrFields(text, ',', 1, parts, 4) == 3 && std::strcmp(parts[0], "a") == 0 &&
          std::strcmp(parts[2], "") == 0);
    char blank[] = " \tx y\t ";
    CHECK(std::strcmp(myAllTrimBlank(blank), "x y") == 0);
    Cleanup();
    CHECK(GetStructNum() == 0 && GetFieldInfoNoMapping(7) == nullptr);
  }
};

void CheckDictionaryMembers() {
  BuiltDict dict;
  const tagFIELDINFO fields[] = {Field(7, "seven", 0), Field(8, "eight", 1)};
  CHECK(dict.RegisterFieldInfo(fields, 2) == 1);
  const tagFIELDINFO more[] = {Field(9, "nine", 0)};
  CHECK(dict.RegisterFieldInfoNonStd(more, 1) == 1);
  const tagFIELDINFO cached[] = {Field(10, "ten", 1)};
  CHECK(dict.RegisterCacheFields(cached, 1) == 1 && dict.GetFieldInfo(10) != nullptr &&
        dict.GetFieldInfo(10)->byCache != 0);
  // Two request and answer pairs: 40 and 41, 42 and 43.
  const uint16_t structs[] = {40, 41};
  CHECK(dict.RegisterStruct(structs, 2) == 1);
  const uint16_t other[] = {42, 43};
  CHECK(dict.RegisterStructNonStd(other, 2) == 1 && dict.GetStructNum() == 4);
  const uint16_t columns[] = {7, 8, 9};
  CHECK(dict.RegisterStructField(40, columns, 3) == 1);
  CHECK(dict.RegisterStructFieldNonStd(41, columns + 1, 2) == 1);
  CHECK(dict.RegisterStructField(42, columns + 2, 1) == 1);
  CHECK(dict.RegisterStructField(43, columns, 2) == 1);
  CHECK(dict.GetStructID(0) == 40 && dict.GetStructID(3) == 43);
  CHECK(dict.GetFieldID(40, 1) == 8 && dict.GetFieldIDNoMapping(40, 1) == 8 &&
        dict.GetFieldNumNoMapping(41) == 2);
  CHECK(dict.GetStructInfo(40) != nullptr && dict.GetStructInfo(40)->wFieldNum == 3);
  // The overrides: a record overwritten, a request's list extended, an answer's replaced.
  tagFIELDINFO renamed = Field(9, "NINE", 0);
  CHECK(dict.OverrideFieldInfo(&renamed, 1) == 1 &&
        std::strcmp(dict.GetFieldInfo(9)->szDesc, "NINE") == 0);
  const uint16_t request[] = {7};
  CHECK(dict.OverrideRequestStructField(42, request, 1, 0) == 1 && dict.GetFieldNum(42) == 2 &&
        dict.GetFieldID(42, 1) == 7);
  const uint16_t answer[] = {7};
  CHECK(dict.OverrideAnswerStructField(43, answer, 1) == 1 && dict.GetFieldNum(43) == 1);
  // Complete pairs stay; a request without its answer goes.
  CHECK(dict.CompressDict() == 1 && dict.GetStructNum() == 4);
  CQdDict2 lone;
  CHECK(lone.RegisterFieldInfo(fields, 1) == 1 && lone.RegisterStruct(structs, 1) == 1 &&
        lone.RegisterStructField(40, columns, 1) == 1);
  CHECK(lone.CompressDict() == 1 && lone.GetStructNum() == 0);
  // No mapping loaded: the mapped view is the tables'.
  uint16_t column = 2;
  CHECK(dict.MappingFieldIndex(40, column) == 1 && column == 2 && dict.MapsStruct(40) == 0);
  CHECK(dict.GetMappedFieldID(40, 0) == 7 && dict.GetMappedFieldInfo(8) != nullptr &&
        dict.GetMappedStructInfo(40) != nullptr);

  // The image three ways, and back.
  static unsigned char image[4096];
  uint32_t used = 0;
  CHECK(dict.ExportCommonAndGetUsed(image, sizeof image, used) == 1 && used > 0);
  uint32_t safeUsed = 0;
  static unsigned char again[4096];
  CHECK(dict.ExportCommonSafe(again, sizeof again, safeUsed) == 1 && safeUsed > 0 &&
        safeUsed <= used);
  CQdDict2 copy;
  uint32_t taken = 0;
  CHECK(copy.ImportCommonSafe(again, safeUsed, taken) == 1 && taken == safeUsed &&
        copy.GetFieldNum(40) == 3);
  dict.CheckProtected();
  // ResetContent empties the tables; version and build number stay.
  CQdDict2 full;
  Fill(full, true);
  CHECK(full.MapsStruct(kOrderQueryAnswer) == 1);
  column = 0;
  CHECK(full.MappingFieldIndex(kOrderQueryAnswer, column) == 1);
  CHECK(vz::DictionaryColumn(full, kOrderQueryAnswer, 0) == column);
  full.ResetContent();
  CHECK(full.GetStructNum() == 0 && full.GetVersion() == 0x030C);

  // The constructors of build dates and time stamps.
  CQdDict2 dated("Feb  5 2009", "05:07:09");
  CQdDict2 stamped("2010-01-01 00:00:00");
  CQdDict2 unparsed("2010-01-01");
  CHECK(dated.GetVersion() != 0 && stamped.GetVersion() != 0 && unparsed.GetVersion() == 0 &&
        unparsed.GetBuildNo() == 0);
}

// The protected members of the message, as a derived class reaches them, on "a|bc|\r\n".
class ClientMessage : public CQdCommon {
 public:
  void Check() {
    char digits[16], back[8];
    CHECK(ConvertString("AB", digits, sizeof digits) != nullptr && std::strlen(digits) == 6);
    CHECK(UnconvertString(digits, back, sizeof back) != nullptr && std::strcmp(back, "AB") == 0);
    uint32_t start = 0, end = 0;
    CHECK(FindFieldByIndex(1, &start, &end, kCurrentLine, 0) == 1 && start == 2 && end == 4);
    CHECK(FindFieldByIndex(2, &start, &end, kCurrentLine, 0) == 0);
    // The searches the plain way give the same.
    TEST_SearchPlainly();
    char text[8];
    CHECK(GetItemValue(1, text, sizeof text) != nullptr && std::strcmp(text, "bc") == 0);
  }
};

const unsigned char kBlock[] = {0x00, 0x7C, 0x0D, 0x0A, 0xFF};

// A request set field by field, its cache fields from the cache.
uint32_t WriteRequest(CQdDict2& dict, CQdCache& cache, char* buffer, uint32_t size) {
  CQdCommon request(&dict, &cache);
  CHECK(request.CreateStruct(kOrderQuery, buffer, size) == 0);
  CHECK(request.GetDict() == &dict && request.GetStructID() == kOrderQuery &&
        request.GetStructInfo() == dict.GetStructInfo(kOrderQuery) &&
        request.GetMaxBufferLen() == size);
  CHECK(request.GetFieldID(0) == kSessionId && request.GetFieldInfo(kAccount) != nullptr &&
        request.GetFieldInfo(kAccount)->wFieldID == kAccount);
  CHECK(request.SetItemFlagValue(kStartPos, 200) == 1);
  // Set twice: the second value, enciphered and in Base64 form, replaces the first.
  CHECK(request.SetItemBinaryValue(kRequestNum, reinterpret_cast<const unsigned char*>("zz"), 2, 0,
                                   0) == 1);
  CHECK(request.SetItemBinaryValueWithMapper(kRequestNum, kBlock, sizeof kBlock, 1, 1, 0) == 1);
  // No such field: refused, with the common code of it.
  CHECK(request.SetItemValue(kName, "x") == 0 && request.GetLastCommonError() == 600 &&
        request.GetLastFatalError() == 0);
  CHECK(request.AutoFillCacheAndCookiesToReq() == 1);
  CHECK(request.FillCacheAndAddLine() == 1);
  return request.GetUsedBufferLen();
}

void CheckMessageMembers() {
  CQdDict2 dict;
  Fill(dict, false);
  CQdCache cache;
  CHECK(cache.SetCacheItemAsBinary(kSessionId, reinterpret_cast<const unsigned char*>("S1"), 2) ==
            1 &&
        cache.SetCacheItemAsBinary(kAccount, reinterpret_cast<const unsigned char*>("3100"), 4) ==
            1);
  static char request[1024];
  const uint32_t requestLength = WriteRequest(dict, cache, request, sizeof request);
  {
    CQdCache taken;
    CQdCommon in;
    in.SetDict(&dict);
    in.SetCache(&taken);
    CHECK(in.CreateStruct(kOrderQuery, request, requestLength) == 0);
    unsigned char block[16];
    uint16_t length = 0;
    CHECK(in.GetItemBinaryValueFromID(kRequestNum, sizeof block, block, &length, 1, 1) == 1 &&
          length == sizeof kBlock && std::memcmp(block, kBlock, sizeof kBlock) == 0);
    length = 0;
    CHECK(in.GetItemBinaryValueWithMapper(3, sizeof block, block, &length, 1, 1,
                                          CQdCommon::kCurrentLine, 0) == 1 &&
          length == sizeof kBlock);
    CHECK(in.GetItemFlagValueFromID(kStartPos) == 200 && in.GetItemFlagValue(2) == 200);
    char text[32];
    CHECK(in.GetItemValueFromID(kAccount, text, sizeof text) != nullptr &&
          std::strcmp(text, "3100") == 0);
    // The cache fields of the line into the bound cache.
    CHECK(in.ExtractCacheField() == 1);
    CHECK(taken.GetCacheItemAsBinary(kSessionId, sizeof block, block, &length) == 1 &&
          length == 2 && std::memcmp(block, "S1", 2) == 0);
  }

  // An answer of two rows through the other appends, and the header with its cookie text.
  static char answer[2048];
  CQdCommon out(&dict);
  CHECK(out.CreateStruct(kOrderQueryAnswer, answer, sizeof answer) == 0);
  for (int row = 0; row < 2; ++row) {
    CHECK(out.AddItemValue4X("AB", 1) == 1 && out.AddItemFlagValue(uint8_t(row)) == 1 &&
          out.AddItemLongValue(600000 + row) == 1);
    for (int c = 3; c < 10; ++c) CHECK(out.AddItemValue("x") == 1);
    CHECK(out.AddLine() == 1);
  }
  CHECK(out.SetReturn3(0, "ok", 2, "101=S7&9=z", 6, "2") == 1);
  const uint32_t answerLength = out.GetUsedBufferLen();
  CHECK(std::strncmp(answer, "0|ok|2|101=S7|P2|\r\n", 19) == 0);

  CQdCache fromCookies;
  CQdCommon in(&dict, &fromCookies);
  CHECK(in.CreateStructToRead(kOrderQueryAnswer, answer, answerLength) == 0);
  unsigned char value[8];
  uint16_t length = 0;
  CHECK(fromCookies.GetCacheItemAsBinary(kSessionId, sizeof value, value, &length) == 1 &&
        length == 2 && std::memcmp(value, "S7", 2) == 0);
  CQdCache again;
  in.SetCache(&again);
  CHECK(in.ExtractCookiesField() == 1 &&
        again.GetCacheItemAsBinary(kSessionId, sizeof value, value, &length) == 1);
  const uint32_t row1 = in.GetLineOffset(1);
  CHECK(in.GetLineOffset(0) == 0 && row1 == 19 && in.GetLineOffset(9) == 0xFFFFFFFFu);
  CHECK(in.GetLineAddress(1) == answer + row1 && in.GetContentAddress() == answer + row1);
  CHECK(in.GetContentLen() == answerLength - row1);  // up to the length bound
  char text[16];
  CHECK(in.GetItemValue4X(0, text, sizeof text, 1) != nullptr && std::strcmp(text, "AB") == 0);
  CHECK(in.MoveNext() == 1 && in.GetItemLongValue(2) == 600001 && in.GetItemFlagValue(1) == 1);
  CHECK(in.GetItemValueWithMapper(3, text, sizeof text, 0, CQdCommon::kCurrentLine, 0) != nullptr &&
        std::strcmp(text, "x") == 0);
  // Copies read the same text.
  CQdCommon copy(in);
  CQdCommon assigned;
  assigned = in;
  CHECK(copy.GetTotalReturn() == 2 && assigned.GetLineCount() == 2);
  // The constant of "the current line", as the DLL holds it.
  const uint32_t* current = &CQdCommon::kCurrentLine;
  CHECK(*current == 0xFFFFFFFFu);

  // A nested message: a request carried in three items of an answer of structure 51 (the
  // example dictionary has the carrying fields).
  const uint16_t outerStruct[] = {51};
  const uint16_t outerFields[] = {1240, 1241, 1242};
  CHECK(dict.RegisterStructNonStd(outerStruct, 1) == 1);
  CHECK(dict.RegisterStructField(51, outerFields, 3) == 1);
  static char innerText[256];
  CQdCommon inner(&dict);
  CHECK(inner.CreateStruct(kOrderQuery, innerText, sizeof innerText) == 0 &&
        inner.SetItemValue(kSessionId, "S1") == 1 && inner.AddLine() == 1);
  static char outer[2048];
  CQdCommon carrier(&dict);
  CHECK(carrier.CreateStruct(51, outer, sizeof outer) == 0);
  CHECK(carrier.AddItemQdCommonValue(&inner) == 1 && carrier.AddLine() == 1 &&
        carrier.SetReturn(0, nullptr, 1) == 1);
  CQdCommon reader(&dict);
  CHECK(reader.CreateStructToRead(51, outer, carrier.GetUsedBufferLen()) == 0);
  CQdCommon nested(&dict);
  CHECK(reader.GetItemQdCommonValue(&nested) == 1);
  CHECK(nested.GetStructID() == kOrderQuery &&
        nested.GetItemValueFromID(kSessionId, text, sizeof text) != nullptr &&
        std::strcmp(text, "S1") == 0);
  reader.FreeQdCommonValue(&nested);

  // Without a dictionary: by column only; then emptied.
  char raw[16] = "a|bc|\r\n";
  ClientMessage plain;
  CHECK(plain.CreateNoDict(raw, sizeof raw) == 0);
  plain.Check();
  plain.InitBuffer();
  CHECK(plain.GetUsedBufferLen() == 1 && raw[0] == '\0');
}

// The reader of whole messages, its check and its refusals, and the C interface's forms of them.
void CheckReaderMembers(CQdDict2& dict) {
  const tagQDSTRUCT_INFO& info = *dict.GetStructInfoNoMapping(kOrderQueryAnswer);
  const char good[] = "0|ok|7||P|\r\n1|2|3|4|5|6|7|8|9|10|\r\n1|2|3|4|5|6|7|8|9|10|\r\n";
  vz::CMessageReader reader(info, vz::MessageKind::kAnswer);
  CHECK(reader.Feed(good, sizeof good - 1) && reader.Finish());
  vz::LineView line;
  CHECK(reader.Next(&line) && line.number == 0 && vz::HeaderNumber(line.Item(2)) == 7);
  CHECK(reader.Skip() && reader.Skip() && !reader.Skip());
  CHECK(reader.Shape().fault == vz::ShapeFault::kNone && reader.Shape().lines == 3 &&
        !reader.OutOfMemory());
  char why[256];
  CHECK(reader.Describe(why, sizeof why) == 0);

  const char bad[] = "0|ok|1||P|\r\na|b|\r\n";
  const vz::MessageShape shape =
      vz::CheckMessageShape(bad, sizeof bad - 1, info, vz::MessageKind::kAnswer);
  CHECK(shape.fault == vz::ShapeFault::kItemCount && shape.line == 1 && shape.column == 2);
  const uint32_t n = vz::DescribeMessageShape(shape, bad, sizeof bad - 1, why, sizeof why);
  CHECK(n > 0 && n < sizeof why && std::strncmp(why, "malformed message: ", 19) == 0);
  vz::CMessageReader refusing(info, vz::MessageKind::kAnswer);
  CHECK(!(refusing.Feed(bad, sizeof bad - 1) && refusing.Finish() && refusing.Skip() &&
          refusing.Skip()));
  char said[256];
  CHECK(refusing.Shape().fault == vz::ShapeFault::kItemCount &&
        refusing.Describe(said, sizeof said) == n && std::strcmp(said, why) == 0);
  CHECK(vz::DescribeItemFault(3, kAccount, vz::kItemEnciphered | vz::kItemBase64, why, sizeof why) >
            0 &&
        std::strstr(why, "line 3, field 103") != nullptr);

  // The C interface: the check, the dictionary's refusal, numbers and bytes by field.
  vz_dict* handle = nullptr;
  CHECK(vz_dict_create(0, 0, &handle) == VZ_OK);
  size_t length = 0;
  CHECK(vz_dict_import_file(handle, "no-such-dict.xml") != VZ_OK &&
        vz_dict_last_error(handle, why, sizeof why, &length) == VZ_OK &&
        std::strstr(why, "no-such-dict.xml") != nullptr);
  char path[640];
  Path(path, sizeof path, "examples/quote-dict.xml");
  CHECK(vz_dict_import_file(handle, path) == VZ_OK);
  vz_message_place place = {};
  CHECK(vz_message_check(handle, kOrderQueryAnswer, 0, good, sizeof good - 1, &place, why,
                         sizeof why, &length) == VZ_OK);
  CHECK(vz_message_check(handle, kOrderQueryAnswer, 0, bad, sizeof bad - 1, &place, why, sizeof why,
                         &length) == VZ_E_INVALID &&
        place.line == 1 && std::strcmp(why, said) == 0);
  vz_message* message = nullptr;
  CHECK(vz_message_create(handle, nullptr, &message) == VZ_OK);
  static char buffer[512];
  CHECK(vz_message_bind_write(message, kOrderQuery, buffer, sizeof buffer) == VZ_OK);
  CHECK(vz_message_set_flag(message, kStartPos, 9) == VZ_OK &&
        vz_message_set_bytes(message, kRequestNum, kBlock, sizeof kBlock, 0) == VZ_OK &&
        vz_message_add_line(message) == VZ_OK);
  size_t used = 0;
  CHECK(vz_message_used_length(message, &used) == VZ_OK);
  static char request[512];
  std::memcpy(request, buffer, used);
  CHECK(vz_message_bind_read(message, kOrderQuery, request, used) == VZ_OK &&
        vz_message_move_to_line(message, 0) == VZ_OK);
  uint8_t flag = 0;
  unsigned char bytes[8];
  CHECK(vz_message_get_flag(message, 2, &flag) == VZ_OK && flag == 9 &&
        vz_message_get_flag_by_field(message, kStartPos, &flag) == VZ_OK && flag == 9);
  CHECK(vz_message_get_bytes_by_field(message, kRequestNum, 0, bytes, sizeof bytes, &length) ==
            VZ_OK &&
        length == sizeof kBlock && std::memcmp(bytes, kBlock, sizeof kBlock) == 0);
  // An answer row of numbers.
  CHECK(vz_message_bind_write(message, kOrderQueryAnswer, buffer, sizeof buffer) == VZ_OK);
  CHECK(vz_message_add_long(message, -12) == VZ_OK && vz_message_add_flag(message, 3) == VZ_OK);
  CHECK(std::strncmp(buffer, "-12|3|", 6) == 0);
  vz_message_free(message);
  vz_dict_free(handle);
}

// The shared records: the clearing constructors and the byte-copy assignments of the DLL.
template <class Record>
bool CopiesEveryByte() {
  Record from, to;
  for (size_t i = 0; i < sizeof from.byData; ++i) {
    from.byData[i] = static_cast<unsigned char>(i * 13 + 1);
    to.byData[i] = 0;
  }
  to = from;
  return std::memcmp(to.byData, from.byData, sizeof to.byData) == 0;
}

template <class Record>
bool StartsCleared() {
  // Constructed over bytes that are not zero.
  alignas(Record) unsigned char room[sizeof(Record)];
  std::memset(room, 0xA5, sizeof room);
  const Record* record = new (room) Record();
  for (unsigned char b : record->byData) {
    if (b != 0) return false;
  }
  return true;
}

void CheckRecordMembers() {
  CHECK(CopiesEveryByte<tagHQINFO>() && CopiesEveryByte<tagHQSCINFO>() &&
        CopiesEveryByte<tagHQSCINFO2>() && CopiesEveryByte<tagHKHQINFO>() &&
        CopiesEveryByte<tagL2HQINFO>() && CopiesEveryByte<tagFEMTASKSETINFO>() &&
        CopiesEveryByte<tagFEMNOTIFYINFO>());
  CHECK(StartsCleared<tagHQSCINFO>() && StartsCleared<tagHQSCINFO2>() &&
        StartsCleared<tagFEMTASKSETINFO>());
  // The records of the dictionary and the message, as their constructors leave them.
  tagQDSTRUCT_INFO info;
  CHECK(info.wStructID == 0 && info.wFieldNum == 0 && info.pwFieldID == nullptr);
  tagQDSTRUCT_INFO copied(info);
  copied = info;
  CHECK(copied.pwFieldID == nullptr);
  tagQDCOMMON_STRC binding;
  CHECK(binding.buffer == nullptr && binding.structID == 0 && binding.structInfo == nullptr);
  tagQDCOMMON_STRC other(binding);
  other = binding;
  CHECK(other.buffer == nullptr);
  // The version box: its address only (it waits for a user to close it).
  CHECK(reinterpret_cast<const void*>(&Version) ==
        reinterpret_cast<const void*>(GetProcAddress(Dll(), "Version")));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::printf(
        "usage: vz_abi_client <source root> <business module> <handler module> <runtime module>\n");
    return 2;
  }
  std::snprintf(g_root, sizeof g_root, "%s", argv[1]);

  CheckVtable();
  CheckClientDictionary();
  CQdDict2 dict;
  Fill(dict, false);
  CheckAnswer(dict);
  CheckDictionaryVersions();
  CheckRequest(dict);
  CheckCodedItems(dict);
  CheckContainers();
  CheckModules(argv[2], argv[3]);
  CheckFrameAndC();
  CheckExceptions();
  CheckThreadSafeStatics();
  CheckDllRuntime(argv[4]);
  CheckProcessorModel();
  CheckVtables();
  CheckByteStreamMembers();
  CheckPolymerMembers();
  CheckCacheMembers();
  CheckDictionaryMembers();
  CheckMessageMembers();
  CheckReaderMembers(dict);
  CheckRecordMembers();

  if (g_failures != 0) {
    std::printf("abi_client: %d checks failed\n", g_failures);
    return 1;
  }
  std::printf("abi_client: ok\n");
  return 0;
}
