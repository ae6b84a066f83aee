// What the image targets do with a dictionary they imported from outside bytes: every lookup
// over every structure and field it holds (mapped and unmapped), and a request written and read
// back by field number for some of its structures, which sends the mapped columns of the
// mapper block through the item operations. Every value read back is checked: the line holds
// each value at the dictionary column that the mapping names for the displayed column it was
// set through, and each displayed column reads the value of that dictionary column.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "fuzz/FuzzSupport.h"
#include "mapper/FieldsMapper.h"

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

// The dictionary column of each of the n displayed columns of structure id: what named says,
// a mapper holding the mapping d is expected to hold, read apart from d (the arrays of its first
// mapped structure of that number; the columns as they are where it maps none); without named,
// what d's own MappingFieldIndex says.
inline std::vector<uint16_t> DictColumns(CQdDict2& d, const CFieldsMapper* named, uint16_t id,
                                         uint16_t n) {
  std::vector<uint16_t> columns(n);
  const tagQDSTRUCT_INFO* mapped = named ? named->FindMappedStruct(id) : nullptr;
  for (uint16_t c = 0; c < n; ++c) {
    uint16_t column = c;
    if (mapped) {
      column = named->fieldIndex[mapped - named->structInfo][c];
    } else if (!named) {
      d.MappingFieldIndex(id, column);
    }
    columns[c] = column;
  }
  return columns;
}

// The displayed column a set or read by field number goes through: the field's first.
inline uint16_t FirstColumn(const std::vector<uint16_t>& fields, uint16_t fieldID) {
  return static_cast<uint16_t>(std::find(fields.begin(), fields.end(), fieldID) - fields.begin());
}

// A request of each of the first structures: every field set by number (to a value of its own),
// the line closed, and every field read back, by number and by displayed column. named, when
// given, is the mapping d must hold (see DictColumns), and the record a message works with must
// show its fields.
inline void Messages(CQdDict2& d, const CFieldsMapper* named = nullptr) {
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
    if (named) {
      const tagQDSTRUCT_INFO* shown = named->FindMappedStruct(id);
      if (!shown) shown = d.GetStructInfoNoMapping(id);
      VZ_FUZZ_CHECK(shown && shown->wFieldNum == n);
      VZ_FUZZ_CHECK(std::equal(fields.begin(), fields.end(), shown->pwFieldID));
    }
    const std::vector<uint16_t> columns = DictColumns(d, named, id, n);
    // The line lays out an item for every dictionary column and every displayed one.
    const size_t width = std::max<size_t>(n, d.GetFieldNumNoMapping(id));
    std::vector<std::string> line(width);
    const size_t set = std::min<size_t>(fields.size(), 64);
    for (size_t k = 0; k < set; ++k) {
      const std::string v = "v" + std::to_string(k);
      const uint16_t column = columns[FirstColumn(fields, fields[k])];
      if (m.SetItemValue(fields[k], v.c_str())) {
        VZ_FUZZ_CHECK(column < width);
        line[column] = v;
      } else {
        VZ_FUZZ_CHECK(column >= width || m.GetLastFatalError() != 0);
      }
    }
    const int closed = m.AddLine();
    VZ_FUZZ_CHECK(m.GetUsedBufferLen() <= buffer.size());
    // Checked where the line was laid out and nothing ran out of room.
    const bool check = closed && set > 0 && m.GetLastFatalError() == 0;
    if (check) {
      std::string text;
      for (const std::string& item : line) text += item + "|";
      text += "\r\n";
      VZ_FUZZ_CHECK(m.GetUsedBufferLen() == text.size() + 1);
      VZ_FUZZ_CHECK(SameBytes(m.GetBufferAddress(), text.c_str(), text.size() + 1));
    }
    for (size_t k = 0; k < set; ++k) {
      char out[64];
      const uint16_t c = static_cast<uint16_t>(k);
      const char* byID = m.GetItemValueFromID(fields[k], out, sizeof out, 0, 0);
      const uint16_t first = columns[FirstColumn(fields, fields[k])];
      if (check) VZ_FUZZ_CHECK(first < width ? byID && line[first] == out : !byID);
      const char* byColumn = m.GetItemValue(c, out, sizeof out, 0, 0);
      if (check)
        VZ_FUZZ_CHECK(columns[c] < width ? byColumn && line[columns[c]] == out : !byColumn);
    }
    m.ExtractCacheField();
  }
}

}  // namespace fuzzuse
