// What the image targets do with a dictionary they imported from outside bytes: every lookup
// over every structure and field it holds (mapped and unmapped), and a request written and read
// back by field number for some of its structures, which sends the mapped columns of the
// mapper block through the item operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "fuzz/FuzzSupport.h"

namespace fuzzuse {

// Reads every number of a structure record (so a list shorter than its count is caught).
inline uint32_t Touch(const tagQDSTRUCT_INFO* info) {
  if (!info) return 0;
  uint32_t sum = info->wStructID;
  const uint16_t n = info->wFieldNum;
  if (n) VZ_FUZZ_CHECK(info->pwFieldID != nullptr);
  for (uint16_t i = 0; i < n; ++i) sum += info->pwFieldID[i];
  return sum;
}

inline void Lookups(CQdDict2& d) {
  const uint16_t structs = d.GetStructNum();
  for (uint16_t i = 0; i <= structs && i < 300; ++i) {
    const uint16_t id = d.GetStructID(i);
    Touch(d.GetStructInfo(id));
    Touch(d.GetStructInfoNoMapping(id));
    Touch(d.GetMappedStructInfo(id));
    const uint16_t n = d.GetFieldNum(id);
    const uint16_t mapped = d.GetMappedFieldNum(id);
    const uint16_t plain = d.GetFieldNumNoMapping(id);
    for (uint16_t c = 0; c <= n || c <= mapped || c <= plain; ++c) {
      if (c > 300) break;
      const uint16_t f = d.GetFieldID(id, c);
      d.GetMappedFieldID(id, c);
      d.GetFieldIDNoMapping(id, c);
      d.GetFieldInfo(f);
      d.GetMappedFieldInfo(f);
      d.GetFieldInfoNoMapping(f);
      uint16_t column = c;
      VZ_FUZZ_CHECK(d.MappingFieldIndex(id, column) == 1);
    }
  }
}

// A request of each of the first structures: every field set by number, the line closed, and
// every field read back by number.
inline void Messages(CQdDict2& d) {
  ExactBytes buffer(2048);
  const uint16_t structs = d.GetStructNum();
  for (uint16_t i = 0; i < structs && i < 8; ++i) {
    const uint16_t id = d.GetStructID(i);
    CQdCommon m(&d);
    if (m.CreateStruct(id, buffer.chars(), static_cast<uint32_t>(buffer.size())) != 0) continue;
    m.InitBuffer();
    const tagQDSTRUCT_INFO* info = m.GetStructInfo();
    const uint16_t n = info ? info->wFieldNum : 0;
    std::vector<uint16_t> fields(info && n ? info->pwFieldID : nullptr,
                                 info && n ? info->pwFieldID + n : nullptr);
    for (size_t k = 0; k < fields.size() && k < 64; ++k) {
      std::string v = "v" + std::to_string(k);
      m.SetItemValue(fields[k], v.c_str());
    }
    m.AddLine();
    VZ_FUZZ_CHECK(m.GetUsedBufferLen() <= buffer.size());
    for (size_t k = 0; k < fields.size() && k < 64; ++k) {
      char out[64];
      m.GetItemValueFromID(fields[k], out, sizeof out, 0, 0);
      m.GetItemValue(static_cast<uint16_t>(k), out, sizeof out, 0, 0);
    }
    m.ExtractCacheField();
  }
}

}  // namespace fuzzuse
