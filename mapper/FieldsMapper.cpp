#include "mapper/FieldsMapper.h"

#include <cstring>
#include <new>

#include "dict/FieldList.h"
#include "dict/QdDict2.h"

namespace {

const uint32_t kMaxEntries = 0xFFFF;  // counts are 16-bit

// Mappings shorter than this are walked: an index takes 128 KiB.
constexpr uint32_t kIndexedEntries = 64;
constexpr size_t kNumbers = 65536;

// The index of n entries whose numbers number(i) gives: each number's first position plus 1.
// Null when memory is short (the lookups then walk).
template <class Number>
uint16_t* BuildIndex(uint32_t n, Number number) {
  uint16_t* first = new (std::nothrow) uint16_t[kNumbers]();
  if (first == nullptr) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t& slot = first[number(i)];
    if (slot == 0) slot = static_cast<uint16_t>(i + 1);
  }
  return first;
}

// The index after entry i (number id) was added at the end: built once the entries reach
// kIndexedEntries, then kept up.
template <class Number>
void IndexAdded(uint16_t*& first, uint32_t i, uint16_t id, Number number) {
  if (first != nullptr) {
    if (first[id] == 0) first[id] = static_cast<uint16_t>(i + 1);
  } else if (i + 1 == kIndexedEntries) {
    first = BuildIndex(i + 1, number);
  }
}

// The room of an array of room entries that is full: doubled, at most kMaxEntries.
uint32_t NextRoom(uint32_t room) {
  const uint32_t wanted = room < 8 ? 8 : 2 * room;
  return wanted < kMaxEntries ? wanted : kMaxEntries;
}

// A copy of array[0, count) at the start of a new array of room entries; null when memory is
// short.
template <class T>
T* Moved(const T* array, uint32_t count, uint32_t room) {
  T* grown = new (std::nothrow) T[room];
  if (grown != nullptr)
    for (uint32_t i = 0; i < count; ++i) grown[i] = array[i];
  return grown;
}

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
  delete[] fieldFirst;
  delete[] structFirst;
  structInfo = nullptr;
  fieldIndex = nullptr;
  fieldInfo = nullptr;
  fieldFirst = nullptr;
  structFirst = nullptr;
  structNum = 0;
  fieldNum = 0;
  fieldRoom = 0;
  structRoom = 0;
}

void CFieldsMapper::Reindex() {
  delete[] fieldFirst;
  delete[] structFirst;
  fieldFirst = nullptr;
  structFirst = nullptr;
  if (fieldNum >= kIndexedEntries)
    fieldFirst = BuildIndex(fieldNum, [this](uint32_t i) { return fieldInfo[i].wFieldID; });
  if (structNum >= kIndexedEntries)
    structFirst = BuildIndex(structNum, [this](uint32_t i) { return structInfo[i].wStructID; });
}

int32_t CFieldsMapper::FindStruct(uint16_t structID) const {
  if (!enabled) return -1;
  if (structFirst) return int32_t(structFirst[structID]) - 1;
  for (uint32_t i = 0; i < structNum; ++i)
    if (structInfo[i].wStructID == structID) return static_cast<int32_t>(i);
  return -1;
}

int32_t CFieldsMapper::FindField(uint16_t fieldID) const {
  if (fieldFirst) return int32_t(fieldFirst[fieldID]) - 1;
  for (uint32_t i = 0; i < fieldNum; ++i)
    if (fieldInfo[i].wFieldID == fieldID) return static_cast<int32_t>(i);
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
  const int32_t at = FindField(fieldID);
  return at < 0 ? nullptr : fieldInfo + at;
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
  // With stored columns {4, 0, 2}, displayed column 0 becomes 4 and column 2 stays 2, still
  // returning 1.
  column = fieldIndex[at][column];
  return 1;
}

int CFieldsMapper::AppendField(const tagFIELDINFO* record) {
  NoteChange();
  if (record == nullptr || fieldNum >= kMaxEntries) return 0;
  if (!RoomForField()) return 0;
  fieldInfo[fieldNum] = *record;
  const uint16_t id = record->wFieldID;  // a copy: the record is byte-packed
  ++fieldNum;
  IndexAdded(fieldFirst, fieldNum - 1u, id, [this](uint32_t i) { return fieldInfo[i].wFieldID; });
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
  if ((count && (ids == nullptr || cols == nullptr)) || !RoomForStruct()) {
    vz::DeleteFieldList(fieldLists, ids);
    delete[] cols;
    return 0;
  }
  if (count) {
    std::memcpy(ids, fieldIDs, sizeof(uint16_t) * count);
    std::memcpy(cols, columns, sizeof(uint16_t) * count);
  }
  structInfo[structNum].wStructID = structID;
  structInfo[structNum].wFieldNum = count;
  structInfo[structNum].pwFieldID = ids;
  fieldIndex[structNum] = cols;
  ++structNum;
  IndexAdded(structFirst, structNum - 1u, structID,
             [this](uint32_t i) { return structInfo[i].wStructID; });
  return 1;
}

bool CFieldsMapper::RoomForField() {
  if (fieldNum < fieldRoom) return true;
  const uint32_t room = NextRoom(fieldRoom);
  tagFIELDINFO* grown = Moved(fieldInfo, fieldNum, room);
  if (grown == nullptr) return false;
  delete[] fieldInfo;
  fieldInfo = grown;
  fieldRoom = room;
  return true;
}

bool CFieldsMapper::RoomForStruct() {
  // The two arrays grow together: both to the same room, or neither.
  if (structNum < structRoom) return true;
  const uint32_t room = NextRoom(structRoom);
  tagQDSTRUCT_INFO* info = Moved(structInfo, structNum, room);
  uint16_t** index = Moved(fieldIndex, structNum, room);
  if (info == nullptr || index == nullptr) {
    delete[] info;
    delete[] index;
    return false;
  }
  delete[] structInfo;
  delete[] fieldIndex;
  structInfo = info;
  fieldIndex = index;
  structRoom = room;
  return true;
}
