// The one builder of field records, dictionaries and mapper blocks that the tests, the fuzz
// targets and the benchmarks share. Nothing here depends on a test framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dict/QdDict2.h"
#include "mapper/FieldsMapper.h"

// A field record with every byte set: number, type, alignment, width, description, flags and
// reserved bytes, so that copies can be compared byte for byte.
inline tagFIELDINFO Field(uint16_t id, const char* desc = "", uint8_t visible = 1,
                          uint8_t cache = 0) {
  tagFIELDINFO f;
  std::memset(&f, 0, sizeof f);
  f.wFieldID = id;
  f.byType = static_cast<uint8_t>(id % 7 + 1);
  f.byAlign = static_cast<uint8_t>(id % 3);
  f.wWidth = static_cast<uint16_t>(id * 2 + 1);
  std::strncpy(f.szDesc, desc, 20);
  f.byVisible = visible;
  f.byCache = cache;
  for (int i = 0; i < 6; ++i) f.byReserved[i] = static_cast<uint8_t>(id + i);
  return f;
}

// True when the record exists and equals want in all 35 bytes.
inline bool SameRecord(const tagFIELDINFO* got, const tagFIELDINFO& want) {
  return got != nullptr && std::memcmp(got, &want, sizeof want) == 0;
}

inline std::vector<tagFIELDINFO> Fields(std::initializer_list<uint16_t> ids) {
  std::vector<tagFIELDINFO> v;
  for (uint16_t id : ids) v.push_back(Field(id));
  return v;
}

// Structures by number, each with its field numbers in column order.
using StructLists = std::vector<std::pair<uint16_t, std::vector<uint16_t>>>;

// Registers the records, then the structures, then each structure's list (an empty list is left
// unregistered). True when every registration was accepted.
inline bool BuildDict(CQdDict& d, const std::vector<tagFIELDINFO>& fields,
                      const StructLists& structs) {
  bool ok = true;
  if (!fields.empty())
    ok &= d.RegisterFieldInfo(fields.data(), static_cast<uint16_t>(fields.size())) == 1;
  std::vector<uint16_t> ids;
  for (const auto& s : structs) ids.push_back(s.first);
  if (!ids.empty()) ok &= d.RegisterStruct(ids.data(), static_cast<uint16_t>(ids.size())) == 1;
  for (const auto& s : structs) {
    if (s.second.empty()) continue;
    ok &= d.RegisterStructField(s.first, s.second.data(), static_cast<uint16_t>(s.second.size())) ==
          1;
  }
  return ok;
}

// A mapped structure: the field numbers it shows and the dictionary column of each.
struct MappedStruct {
  uint16_t id;
  std::vector<uint16_t> fields, columns;
};

// The mapper block of a mapping, as CFieldsMapper writes it (records, then structures, in the
// order given). Empty when the mapper refuses a part.
inline std::vector<unsigned char> MapperBlock(CQdDict2& owner,
                                              const std::vector<tagFIELDINFO>& records,
                                              const std::vector<MappedStruct>& structs) {
  CFieldsMapper mapper(&owner);
  size_t room = 4 + 35 * records.size();
  for (const MappedStruct& s : structs) room += 4 + 4 * s.fields.size();
  std::vector<unsigned char> block(room);
  uint32_t used = 0;
  bool ok = true;
  for (const tagFIELDINFO& r : records) ok = ok && mapper.AppendField(&r) == 1;
  for (const MappedStruct& s : structs) {
    ok = ok && s.fields.size() == s.columns.size() &&
         mapper.AppendStruct(s.id, s.fields.data(), s.columns.data(),
                             static_cast<uint16_t>(s.fields.size())) == 1;
  }
  ok = ok && mapper.ExportMapper(block.data(), static_cast<uint32_t>(block.size()), used) == 1;
  mapper.Reset();  // the mapper's destructor releases nothing: its owner resets it first
  block.resize(ok ? used : 0);
  return block;
}

// A CQdDict2 that opens its protected parts to the tests.
class TestDict : public CQdDict2 {
 public:
  using CQdDict2::CQdDict2;
  using CQdDict2::myAllTrimBlank;
  using CQdDict2::myBuildDate2Long;
  using CQdDict2::myBuildTime2Long;
  using CQdDict2::myParseStrFields;
  using CQdDict2::myTimeFromString;

  CFieldsMapper* Mapper() { return m_pFieldsMapper; }
  uint32_t Reserved() const { return m_dwReserved; }
  void SetReserved(uint32_t v) { m_dwReserved = v; }
  // Leaves the dictionary as a constructor leaves it when its mapper cannot be created.
  void DropMapper() {
    if (m_pFieldsMapper) m_pFieldsMapper->Reset();
    delete m_pFieldsMapper;
    m_pFieldsMapper = nullptr;
  }

  // Registers fields, then structures, then each structure's list.
  void Build(const std::vector<uint16_t>& fieldIDs, const StructLists& structs) {
    std::vector<tagFIELDINFO> f;
    for (uint16_t id : fieldIDs) f.push_back(Field(id));
    BuildDict(*this, f, structs);
  }

  // The list of a structure as the tables hold it (unmapped).
  std::vector<uint16_t> List(uint16_t structID) const {
    std::vector<uint16_t> v;
    const tagQDSTRUCT_INFO* s = GetStructInfoNoMapping(structID);
    if (s)
      for (uint16_t i = 0; i < s->wFieldNum; ++i) v.push_back(s->pwFieldID[i]);
    return v;
  }
  std::vector<uint16_t> StructIDs() const {
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < GetStructNum(); ++i) v.push_back(GetStructID(i));
    return v;
  }
  // The field table as it stands: FieldCount() records in registration order.
  const tagFIELDINFO* FieldTable() const { return m_pFieldInfo; }
  uint16_t FieldCount() const { return m_wFieldNum; }
  std::vector<uint16_t> FieldIDs() const {
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < m_wFieldNum; ++i)
      v.push_back(uint16_t(m_pFieldInfo[i].wFieldID));  // a copy: the member is unaligned
    return v;
  }
};
