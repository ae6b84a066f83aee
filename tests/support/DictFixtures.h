// Small builders shared by the dictionary and mapper tests.
#pragma once

#include <cstring>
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
  void Build(const std::vector<uint16_t>& fieldIDs,
             const std::vector<std::pair<uint16_t, std::vector<uint16_t>>>& structs) {
    std::vector<tagFIELDINFO> f;
    for (uint16_t id : fieldIDs) f.push_back(Field(id));
    if (!f.empty()) RegisterFieldInfo(f.data(), static_cast<uint16_t>(f.size()));
    std::vector<uint16_t> ids;
    for (const auto& s : structs) ids.push_back(s.first);
    if (!ids.empty()) RegisterStruct(ids.data(), static_cast<uint16_t>(ids.size()));
    for (const auto& s : structs)
      if (!s.second.empty())
        RegisterStructField(s.first, s.second.data(), static_cast<uint16_t>(s.second.size()));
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
  std::vector<uint16_t> FieldIDs() const {
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < m_wFieldNum; ++i)
      v.push_back(uint16_t(m_pFieldInfo[i].wFieldID));  // a copy: the member is unaligned
    return v;
  }
};
