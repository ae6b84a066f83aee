// The mapper block: the field mapping as the last part of a CQdDict2 image. Each part is checked
// against the given size before it is written or read; positions are kept in 64 bits.
#include <new>

#include "codec/Coding.h"
#include "dict/FieldList.h"
#include "dict/FieldRecordImage.h"
#include "mapper/FieldsMapper.h"

using vz::LoadFieldTable;
using vz::LoadStructHead;
using vz::LoadU16;
using vz::LoadU16Array;
using vz::StoreFieldTable;
using vz::StoreU16;
using vz::StoreU16Array;

int CFieldsMapper::ExportMapper(void* buffer, uint32_t size, uint32_t& used) const {
  used = 0;
  if (buffer == nullptr || size < 2) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  uint64_t at = 0;
  if (!StoreFieldTable(out, size, at, fieldInfo, fieldNum)) return 0;
  if (at + 2 > size) return 0;
  StoreU16(out + at, structNum);
  at += 2;
  for (uint32_t i = 0; i < structNum; ++i) {
    const uint16_t n = structInfo[i].wFieldNum;
    if (at + 4 > size) return 0;
    StoreU16(out + at, n);
    StoreU16(out + at + 2, structInfo[i].wStructID);
    at += 4;
    if (at + 2ull * n > size) return 0;
    StoreU16Array(out + at, structInfo[i].pwFieldID, n);
    at += 2ull * n;
    if (at + 2ull * n > size) return 0;
    StoreU16Array(out + at, fieldIndex[i], n);
    at += 2ull * n;
  }
  used = static_cast<uint32_t>(at);
  return 1;
}

int CFieldsMapper::ImportMapper(const void* buffer, uint32_t size, uint32_t& used) {
  used = 0;
  if (buffer == nullptr || size == 0) return 0;
  const int read = ReadMapperBlock(buffer, size, used);
  Reindex();  // what was read, whole or up to a refusal, is looked up as the walk would find it
  return read;
}

int CFieldsMapper::ReadMapperBlock(const void* buffer, uint32_t size, uint32_t& used) {
  Reset();
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  uint64_t at = 0;
  if (!LoadFieldTable(in, size, at, fieldInfo, fieldNum)) return 0;
  fieldRoom = fieldNum;
  if (at + 2 > size) return 0;
  const uint16_t structs = LoadU16(in + at);
  at += 2;
  if (structs != 0) {
    structInfo = new (std::nothrow) tagQDSTRUCT_INFO[structs];
    fieldIndex = new (std::nothrow) uint16_t*[structs]();
    if (structInfo == nullptr || fieldIndex == nullptr) {
      delete[] structInfo;
      delete[] fieldIndex;
      structInfo = nullptr;
      fieldIndex = nullptr;
      return 0;
    }
    structNum = structs;
    structRoom = structs;
  }
  for (uint32_t i = 0; i < structs; ++i) {
    uint16_t n = 0, id = 0;
    // The record is filled only once both its arrays are in hand: an entry whose numbers or
    // columns do not fit stays number 0, count 0, no arrays, so no lookup reads through null.
    if (!LoadStructHead(in, size, at, n, id, 2)) return 0;
    uint16_t* ids = nullptr;
    uint16_t* cols = nullptr;
    if (n != 0) {
      ids = vz::NewFieldList(fieldLists, n);
      cols = new (std::nothrow) uint16_t[n];
      if (ids == nullptr || cols == nullptr) {
        vz::DeleteFieldList(fieldLists, ids);
        delete[] cols;
        return 0;
      }
      LoadU16Array(in + at, ids, n);
      LoadU16Array(in + at + 2ull * n, cols, n);
    }
    structInfo[i].wStructID = id;
    structInfo[i].wFieldNum = n;
    structInfo[i].pwFieldID = ids;
    fieldIndex[i] = cols;
    at += 4ull * n;
  }
  used = static_cast<uint32_t>(at);
  enabled = 1;
  return 1;
}
