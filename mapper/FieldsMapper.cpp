#include "mapper/FieldsMapper.h"

#include <cstring>
#include <new>

#include "dict/FieldList.h"
#include "dict/QdDict2.h"

namespace {

const uint32_t kMaxEntries = 0xFFFF;  // counts are 16-bit

}  // namespace

CFieldsMapper::CFieldsMapper(CQdDict2* owner)
    : dict(owner),
      enabled(0),
      fieldInfo(nullptr),
      fieldNum(0),
      structInfo(nullptr),
      fieldIndex(nullptr),
      structNum(0) {}

CFieldsMapper::~CFieldsMapper() {}

void CFieldsMapper::NoteChange() {
  if (dict) static_cast<CQdDict*>(dict)->NoteChange();
}

void CFieldsMapper::Reset() {
  NoteChange();
  for (uint32_t i = 0; i < structNum; ++i) {
    vz::DeleteFieldList(fieldLists, structInfo[i].pwFieldID);
    delete[] fieldIndex[i];
  }
  delete[] structInfo;
  delete[] fieldIndex;
  delete[] fieldInfo;
  structInfo = nullptr;
  fieldIndex = nullptr;
  fieldInfo = nullptr;
  structNum = 0;
  fieldNum = 0;
}

int32_t CFieldsMapper::FindStruct(uint16_t structID) const {
  if (!enabled) return -1;
  for (uint32_t i = 0; i < structNum; ++i)
    if (structInfo[i].wStructID == structID) return static_cast<int32_t>(i);
  return -1;
}

int CFieldsMapper::MappedFieldNum(uint16_t structID, uint16_t& count) const {
  const int32_t at = FindStruct(structID);
  if (at < 0) return 0;
  count = structInfo[at].wFieldNum;
  return 1;
}

int CFieldsMapper::MappedFieldID(uint16_t structID, uint16_t column, uint16_t& fieldID) const {
  const int32_t at = FindStruct(structID);
  if (at < 0) return 0;
  const tagQDSTRUCT_INFO& s = structInfo[at];
  fieldID = (column < s.wFieldNum && s.pwFieldID != nullptr) ? s.pwFieldID[column] : 0;
  return 1;
}

tagFIELDINFO* CFieldsMapper::FindMappedField(uint16_t fieldID) const {
  if (!enabled) return nullptr;
  for (uint32_t i = 0; i < fieldNum; ++i)
    if (fieldInfo[i].wFieldID == fieldID) return fieldInfo + i;
  return nullptr;
}

tagQDSTRUCT_INFO* CFieldsMapper::FindMappedStruct(uint16_t structID) const {
  const int32_t at = FindStruct(structID);
  return at < 0 ? nullptr : structInfo + at;
}

int CFieldsMapper::MapFieldIndex(uint16_t structID, uint16_t& column) const {
  const int32_t at = FindStruct(structID);
  if (at < 0) return 0;
  // A column the mapping has no entry for stays as it is.
  if (column >= structInfo[at].wFieldNum || fieldIndex[at] == nullptr) return 0;
  column = fieldIndex[at][column];
  return 1;
}

int CFieldsMapper::AppendField(const tagFIELDINFO* record) {
  NoteChange();
  if (record == nullptr || fieldNum >= kMaxEntries) return 0;
  tagFIELDINFO* grown = new (std::nothrow) tagFIELDINFO[fieldNum + 1u];
  if (grown == nullptr) return 0;
  if (fieldNum) std::memcpy(grown, fieldInfo, sizeof(tagFIELDINFO) * fieldNum);
  grown[fieldNum] = *record;
  delete[] fieldInfo;
  fieldInfo = grown;
  ++fieldNum;
  return 1;
}

int CFieldsMapper::AppendStruct(uint16_t structID, const uint16_t* fieldIDs,
                                const uint16_t* columns, uint16_t count) {
  NoteChange();
  if ((count != 0 && (fieldIDs == nullptr || columns == nullptr)) || structNum >= kMaxEntries)
    return 0;
  uint16_t* ids = nullptr;
  uint16_t* cols = nullptr;
  if (count) {
    ids = vz::NewFieldList(fieldLists, count);
    cols = new (std::nothrow) uint16_t[count];
  }
  tagQDSTRUCT_INFO* grownInfo = new (std::nothrow) tagQDSTRUCT_INFO[structNum + 1u];
  uint16_t** grownIndex = new (std::nothrow) uint16_t*[structNum + 1u];
  if ((count && (ids == nullptr || cols == nullptr)) || grownInfo == nullptr ||
      grownIndex == nullptr) {
    vz::DeleteFieldList(fieldLists, ids);
    delete[] cols;
    delete[] grownInfo;
    delete[] grownIndex;
    return 0;
  }
  if (count) {
    std::memcpy(ids, fieldIDs, sizeof(uint16_t) * count);
    std::memcpy(cols, columns, sizeof(uint16_t) * count);
  }
  for (uint32_t i = 0; i < structNum; ++i) {
    grownInfo[i] = structInfo[i];
    grownIndex[i] = fieldIndex[i];
  }
  grownInfo[structNum].wStructID = structID;
  grownInfo[structNum].wFieldNum = count;
  grownInfo[structNum].pwFieldID = ids;
  grownIndex[structNum] = cols;
  delete[] structInfo;
  delete[] fieldIndex;
  structInfo = grownInfo;
  fieldIndex = grownIndex;
  ++structNum;
  return 1;
}
