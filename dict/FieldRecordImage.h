// The 35-byte image of a tagFIELDINFO, as the dictionary image and the mapper block carry it:
// little-endian numbers at the record's own offsets, whatever the host's byte order. Internal.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "codec/Coding.h"
#include "dict/QdDict.h"

namespace vz {

const uint32_t kFieldRecordBytes = 35;

inline void StoreFieldRecord(unsigned char* p, const tagFIELDINFO& f) {
  StoreU16(p, f.wFieldID);
  p[2] = f.byType;
  p[3] = f.byAlign;
  StoreU16(p + 4, f.wWidth);
  std::memcpy(p + 6, f.szDesc, sizeof f.szDesc);
  p[27] = f.byVisible;
  p[28] = f.byCache;
  std::memcpy(p + 29, f.byReserved, sizeof f.byReserved);
}

inline void LoadFieldRecord(const unsigned char* p, tagFIELDINFO& f) {
  f.wFieldID = LoadU16(p);
  f.byType = p[2];
  f.byAlign = p[3];
  f.wWidth = LoadU16(p + 4);
  std::memcpy(f.szDesc, p + 6, sizeof f.szDesc);
  f.byVisible = p[27];
  f.byCache = p[28];
  std::memcpy(f.byReserved, p + 29, sizeof f.byReserved);
}

// Writes count numbers as little-endian 16-bit values; reads them back.
inline void StoreU16Array(unsigned char* p, const uint16_t* v, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) StoreU16(p + 2 * i, v[i]);
}
inline void LoadU16Array(const unsigned char* p, uint16_t* v, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) v[i] = LoadU16(p + 2 * i);
}

// Reads the head of a structure entry at in + at (its count of numbers, then its structure
// number), advancing at past it, and checks that `arrays` arrays of count 16-bit numbers follow
// within size. False when the head or the arrays do not fit (at is then past the head, or left
// where it was when the head itself does not fit).
inline bool LoadStructHead(const unsigned char* in, uint32_t size, uint64_t& at, uint16_t& count,
                           uint16_t& id, uint32_t arrays) {
  if (at + 4 > size) return false;
  count = LoadU16(in + at);
  id = LoadU16(in + at + 2);
  at += 4;
  return at + 2ull * arrays * count <= size;
}

// Writes a count and the count records at out + at (the first part of both the dictionary image
// and the mapper block), advancing at. False when they do not fit in size (the count is then
// written when it fits by itself).
inline bool StoreFieldTable(unsigned char* out, uint32_t size, uint64_t& at,
                            const tagFIELDINFO* records, uint16_t count) {
  if (at + 2 > size) return false;
  StoreU16(out + at, count);
  at += 2;
  if (at + uint64_t(kFieldRecordBytes) * count > size) return false;
  for (uint32_t i = 0; i < count; ++i, at += kFieldRecordBytes)
    StoreFieldRecord(out + at, records[i]);
  return true;
}

// Reads a count and its records at in + at into a new table (null for count 0), advancing at.
// False when they do not fit in size or the table cannot be allocated.
inline bool LoadFieldTable(const unsigned char* in, uint32_t size, uint64_t& at,
                           tagFIELDINFO*& table, uint16_t& count) {
  table = nullptr;
  count = 0;
  if (at + 2 > size) return false;
  const uint16_t n = LoadU16(in + at);
  if (at + 2 + uint64_t(kFieldRecordBytes) * n > size) return false;
  if (n != 0) {
    table = new (std::nothrow) tagFIELDINFO[n];
    if (table == nullptr) return false;
    for (uint32_t i = 0; i < n; ++i)
      LoadFieldRecord(in + at + 2 + uint64_t(kFieldRecordBytes) * i, table[i]);
  }
  at += 2 + uint64_t(kFieldRecordBytes) * n;
  count = n;
  return true;
}

// Whether a field table and then a list of structure entries, each of `arrays` arrays, lie whole
// at in + at within size, advancing at past them: the walk of LoadFieldTable and LoadStructHead
// over the first two parts of the dictionary image and of the mapper block, without their
// allocations.
inline bool SkipTables(const unsigned char* in, uint32_t size, uint64_t& at, uint32_t arrays) {
  if (at + 2 > size) return false;
  at += 2 + uint64_t(kFieldRecordBytes) * LoadU16(in + at);
  if (at + 2 > size) return false;
  const uint16_t entries = LoadU16(in + at);
  at += 2;
  for (uint32_t i = 0; i < entries; ++i) {
    uint16_t count = 0, id = 0;
    if (!LoadStructHead(in, size, at, count, id, arrays)) return false;
    at += 2ull * arrays * count;
  }
  return true;
}

// Whether a full image reads whole within size, as CQdDict2::ImportCommonAndGetUsed reads it
// (the base image; a trailer that may stop short; once the trailer is whole, the mapper block):
// that import refuses such an image only when memory runs out.
inline bool FullImageReadsWhole(const unsigned char* in, uint32_t size) {
  uint64_t at = 0;
  if (in == nullptr || size == 0 || !SkipTables(in, size, at, 1)) return false;
  if (at + 8 > size) return true;
  at += 8;
  return SkipTables(in, size, at, 2);
}

}  // namespace vz
