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

#include "dict/QdDict2.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/DictFixtures.h"

namespace fuzzdict {

inline void Fill(CQdDict2& d) {
  VZ_FUZZ_CHECK(BuildDict(d,
                          {Field(10, "code"), Field(11, "price", 1, 1), Field(12, "name"),
                           Field(13, "amount", 0), Field(14, "token", 1, 1), Field(15, "flag"),
                           Field(1240, "nested"), Field(1241, "fields"), Field(1242, "text")},
                          {{4, {10, 11, 14}},
                           {5, {10, 11, 12, 13, 14}},
                           {6, {1240, 1241, 1242, 10}},
                           {7, {10, 1240, 1241, 1242}},
                           {8, {15}},
                           {9, {10, 12, 13}}}));
}

// The mapper block of the mapping above, as the library writes it.
inline std::vector<unsigned char> MapperBlock() {
  CQdDict2 owner;
  Fill(owner);
  std::vector<unsigned char> block =
      ::MapperBlock(owner, {Field(12, "display name"), Field(20, "alias")},
                    {{5, {13, 10, 20}, {3, 0, 2}}, {4, {14, 10}, {2, 0}}});
  VZ_FUZZ_CHECK(!block.empty());
  return block;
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
