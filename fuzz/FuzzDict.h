// The dictionaries the message targets read and write through: one filled by registration, and
// the same with a field mapping (imported from its image, mapper block included), so that the
// item operations also go through MappingFieldIndex. Built once per process and only read
// afterwards, like a client's dictionary.
//
//   fields      10 code, 11 price (cache), 12 name, 13 amount, 14 token (cache), 15,
//               1240 1241 1242 (a nested message)
//   structures  4 {10 11 14}       5 {10 11 12 13 14}   6 {1240 1241 1242 10}
//               7 {10 1240 1241 1242}   8 {15}   9 {10 12 13}
//   mapping     field 12 renamed, field 20 an alias of 12; structure 5 shown as 13 10 20
//               (dictionary columns 3 0 2), structure 4 as 14 10 (columns 2 0)
//
// and the example dictionary of examples/ (quote-dict.xml with quote-mapper.xml).
#pragma once

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "codec/Coding.h"
#include "dict/QdDict2.h"

namespace fuzzdict {

inline tagFIELDINFO Field(uint16_t id, const char* desc, uint8_t cache, uint8_t visible = 1) {
  tagFIELDINFO f;
  std::memset(&f, 0, sizeof f);
  f.wFieldID = id;
  f.byType = 1;
  f.wWidth = 8;
  std::strncpy(f.szDesc, desc, sizeof f.szDesc - 1);
  f.byVisible = visible;
  f.byCache = cache;
  return f;
}

inline void Fill(CQdDict2& d) {
  const tagFIELDINFO fields[] = {
      Field(10, "code", 0),      Field(11, "price", 1),    Field(12, "name", 0),
      Field(13, "amount", 0, 0), Field(14, "token", 1),    Field(15, "flag", 0),
      Field(1240, "nested", 0),  Field(1241, "fields", 0), Field(1242, "text", 0)};
  VZ_FUZZ_CHECK(d.RegisterFieldInfo(fields, sizeof fields / sizeof fields[0]) == 1);
  const uint16_t structs[] = {4, 5, 6, 7, 8, 9};
  VZ_FUZZ_CHECK(d.RegisterStruct(structs, 6) == 1);
  const uint16_t s4[] = {10, 11, 14}, s5[] = {10, 11, 12, 13, 14}, s6[] = {1240, 1241, 1242, 10},
                 s7[] = {10, 1240, 1241, 1242}, s8[] = {15}, s9[] = {10, 12, 13};
  VZ_FUZZ_CHECK(d.RegisterStructField(4, s4, 3) == 1);
  VZ_FUZZ_CHECK(d.RegisterStructField(5, s5, 5) == 1);
  VZ_FUZZ_CHECK(d.RegisterStructField(6, s6, 4) == 1);
  VZ_FUZZ_CHECK(d.RegisterStructField(7, s7, 4) == 1);
  VZ_FUZZ_CHECK(d.RegisterStructField(8, s8, 1) == 1);
  VZ_FUZZ_CHECK(d.RegisterStructField(9, s9, 3) == 1);
}

// The mapper block of the mapping above.
inline std::vector<unsigned char> MapperBlock() {
  std::vector<unsigned char> b;
  auto u16 = [&b](uint16_t v) {
    unsigned char t[2];
    vz::StoreU16(t, v);
    b.insert(b.end(), t, t + 2);
  };
  auto record = [&b](const tagFIELDINFO& f) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&f);
    b.insert(b.end(), p, p + sizeof f);
  };
  u16(2);
  record(Field(12, "display name", 0));
  record(Field(20, "alias", 0));
  u16(2);
  u16(3), u16(5), u16(13), u16(10), u16(20), u16(3), u16(0), u16(2);
  u16(2), u16(4), u16(14), u16(10), u16(2), u16(0);
  return b;
}

// The two dictionaries live as long as the process. tagQDSTRUCT_INFO is byte-packed, so the
// pointers to the structure lists sit unaligned, where LeakSanitizer does not look for
// pointers; their allocations are kept out of its report.
inline CQdDict2& Plain() {
  static CQdDict2* d = [] {
    __lsan::ScopedDisabler lifetimeOfTheProcess;
    CQdDict2* p = new CQdDict2(0x0102, 7);
    Fill(*p);
    return p;
  }();
  return *d;
}

inline CQdDict2& Mapped() {
  static CQdDict2* d = [] {
    __lsan::ScopedDisabler lifetimeOfTheProcess;
    std::vector<unsigned char> image(8192);
    uint32_t used = 0;
    VZ_FUZZ_CHECK(Plain().ExportCommonAndGetUsed(image.data(), 8192, used) == 1);
    image.resize(used - 4);  // without the empty mapper block
    std::vector<unsigned char> block = MapperBlock();
    image.insert(image.end(), block.begin(), block.end());
    CQdDict2* p = new CQdDict2;
    VZ_FUZZ_CHECK(
        p->ImportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used) == 1);
    VZ_FUZZ_CHECK(used == image.size() && p->GetMappedFieldNum(5) == 3);
    return p;
  }();
  return *d;
}

// The shipped example dictionary with its field-mapper file, loaded from the source tree.
inline CQdDict2& Example() {
  static CQdDict2* d = [] {
    __lsan::ScopedDisabler lifetimeOfTheProcess;
    CQdDict2* p = new CQdDict2;
    VZ_FUZZ_CHECK(p->ImportFromXML(VZ_SOURCE_DIR "/examples/quote-dict.xml") == 1);
    VZ_FUZZ_CHECK(p->LoadFieldsMapper(VZ_SOURCE_DIR "/examples/quote-mapper.xml", 1) == 1);
    VZ_FUZZ_CHECK(p->GetStructNum() > 0);
    return p;
  }();
  return *d;
}

}  // namespace fuzzdict
