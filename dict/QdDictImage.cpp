// The dictionary image: the base image of the two tables (CQdDict) and the full image of a
// CQdDict2 (base image, version, build number, reserved value, mapper block).
//
// Every writer checks each part against the room it was given before writing it, and every
// reader checks each part against the bytes it was given before reading it; positions are kept in
// 64 bits so that no count can wrap a check.
#include <new>

#include "codec/Coding.h"
#include "dict/FieldList.h"
#include "dict/FieldRecordImage.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"
#include "mapper/FieldsMapper.h"

using vz::LoadFieldTable;
using vz::LoadStructHead;
using vz::LoadU16;
using vz::LoadU16Array;
using vz::LoadU32;
using vz::StoreFieldTable;
using vz::StoreU16;
using vz::StoreU16Array;
using vz::StoreU32;

int CQdDict::ExportCommonSafe(void* buffer, uint32_t size, uint32_t& used) const {
  used = 0;
  if (buffer == nullptr || size < 2) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  uint64_t at = 0;
  if (!StoreFieldTable(out, size, at, m_pFieldInfo, m_wFieldNum)) return 0;
  if (at + 2 > size) return 0;
  StoreU16(out + at, m_wStructNum);
  at += 2;
  for (uint32_t i = 0; i < m_wStructNum; ++i) {
    const tagQDSTRUCT_INFO& s = m_pStructInfo[i];
    const uint16_t n = s.pwFieldID ? s.wFieldNum : 0;
    if (at + 4 > size) return 0;
    StoreU16(out + at, n);
    StoreU16(out + at + 2, s.wStructID);
    at += 4;
    if (at + 2ull * n > size) return 0;
    StoreU16Array(out + at, s.pwFieldID, n);
    at += 2ull * n;
  }
  used = static_cast<uint32_t>(at);
  return 1;
}

int CQdDict::ImportCommonSafe(const void* buffer, uint32_t size, uint32_t& used) {
  used = 0;
  if (buffer == nullptr || size == 0) return 0;
  Cleanup();
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  uint64_t at = 0;
  if (!LoadFieldTable(in, size, at, m_pFieldInfo, m_wFieldNum)) return 0;
  if (at + 2 > size) return 0;
  const uint16_t structCount = LoadU16(in + at);
  at += 2;
  if (structCount != 0) {
    m_pStructInfo = new (std::nothrow) tagQDSTRUCT_INFO[structCount];
    if (m_pStructInfo == nullptr) return 0;
    m_wStructNum = structCount;
  }
  for (uint32_t i = 0; i < structCount; ++i) {
    uint16_t n = 0, id = 0;
    // The record is filled only once its list is in hand: an entry whose numbers do not fit, or
    // whose list cannot be allocated, stays number 0, count 0, no list.
    if (!LoadStructHead(in, size, at, n, id, 1)) return 0;
    uint16_t* list = nullptr;
    if (n != 0) {
      list = vz::NewFieldList(m_pFieldLists, n);
      if (list == nullptr) return 0;
      LoadU16Array(in + at, list, n);
    }
    m_pStructInfo[i].wStructID = id;
    m_pStructInfo[i].wFieldNum = n;
    m_pStructInfo[i].pwFieldID = list;
    at += 2ull * n;
  }
  used = static_cast<uint32_t>(at);
  return 1;
}

int CQdDict2::ExportCommonAndGetUsed(void* buffer, uint32_t size, uint32_t& used) const {
  used = 0;
  if (buffer == nullptr || size == 0) return 0;
  uint32_t base = 0;
  if (!ExportCommonSafe(buffer, size, base)) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  const uint64_t b = base;
  if (b + 2 > size) return 0;
  StoreU16(out + b, m_wVersion);
  if (b + 4 > size) return 0;
  StoreU16(out + b + 2, m_wBuildNo);
  if (b + 8 > size) return 0;
  StoreU32(out + b + 4, m_dwReserved);
  // A dictionary whose mapper could not be created has no mapping: its block is the empty one.
  const CFieldsMapper none(nullptr);
  const CFieldsMapper& mapper = m_pFieldsMapper ? *m_pFieldsMapper : none;
  uint32_t block = 0;
  if (!mapper.ExportMapper(out + b + 8, static_cast<uint32_t>(size - (b + 8)), block)) return 0;
  used = static_cast<uint32_t>(b + 8 + block);
  return 1;
}

int CQdDict2::ImportCommonAndGetUsed(const void* buffer, uint32_t size, uint32_t& used) {
  m_wVersion = 0;
  m_wBuildNo = 0;
  m_dwReserved = 0;
  used = 0;
  if (buffer == nullptr || size == 0) return 0;
  uint32_t base = 0;
  if (!ImportCommonSafe(buffer, size, base)) return 0;
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  const uint64_t b = base;
  // An image that stops inside the trailer is a shorter, older image: what it lacks stays 0 and
  // the mapping is left alone.
  if (b + 2 > size) {
    used = base;
    return 1;
  }
  m_wVersion = LoadU16(in + b);
  if (b + 4 > size) {
    used = static_cast<uint32_t>(b + 2);
    return 1;
  }
  m_wBuildNo = LoadU16(in + b + 2);
  if (b + 8 > size) {
    used = static_cast<uint32_t>(b + 4);
    return 1;
  }
  m_dwReserved = LoadU32(in + b + 4);
  CFieldsMapper* mapper = EnsureMapper();
  if (mapper == nullptr) return 0;
  uint32_t block = 0;
  if (!mapper->ImportMapper(in + b + 8, static_cast<uint32_t>(size - (b + 8)), block)) return 0;
  used = static_cast<uint32_t>(b + 8 + block);
  return 1;
}

int CQdDict2::ExportCommon(void* buffer, uint32_t& size) const {
  uint32_t used = 0;
  if (!ExportCommonAndGetUsed(buffer, size, used)) return 0;
  size = used;
  return 1;
}
