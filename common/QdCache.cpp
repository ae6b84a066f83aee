#include "common/QdCache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The array grows by this many entries at a time; entry counts are 16-bit.
const uint32_t kCacheGrowth = 50;
const uint32_t kCacheMaxEntries = 0xFFFF;

const uint32_t kCookiesSize = 2048;  // text and terminator

}  // namespace

// ---- CQdCache --------------------------------------------------------------------------------

CQdCache::CQdCache() : items(nullptr), count(0), capacity(0) {}

CQdCache::CQdCache(const CQdCache& other) : items(nullptr), count(0), capacity(0) {
  CopyFrom(other);
}

CQdCache& CQdCache::operator=(const CQdCache& other) {
  if (this != &other) {
    // Release must come first, because CopyFrom overwrites the members without freeing what they
    // point to; without the self test it would free the very entries about to be copied.
    Release();
    CopyFrom(other);
  }
  return *this;
}

CQdCache::~CQdCache() {
  Release();
}

void CQdCache::Release() {
  for (uint32_t i = 0; i < count; ++i) std::free(items[i].data);
  delete[] items;
  items = nullptr;
  count = 0;
  capacity = 0;
}

// Fills an empty cache with copies of other's entries; stays empty when memory runs out.
void CQdCache::CopyFrom(const CQdCache& other) {
  if (other.count == 0) return;
  tagQDCACHE_STRC* copy = new (std::nothrow) tagQDCACHE_STRC[other.capacity];
  if (copy == nullptr) return;
  for (uint32_t i = 0; i < other.count; ++i) {
    const tagQDCACHE_STRC& from = other.items[i];
    copy[i].fieldID = from.fieldID;
    if (from.length == 0) continue;
    copy[i].data = static_cast<unsigned char*>(std::malloc(from.length));
    if (copy[i].data == nullptr) {
      for (uint32_t k = 0; k < i; ++k) std::free(copy[k].data);
      delete[] copy;
      return;
    }
    std::memcpy(copy[i].data, from.data, from.length);
    copy[i].length = from.length;
  }
  items = copy;
  count = other.count;
  capacity = other.capacity;
}

long CQdCache::FindCacheItem(uint16_t fieldID) const {
  for (uint32_t i = 0; i < count; ++i) {
    if (items[i].fieldID == fieldID) return static_cast<long>(i);
  }
  return -1;
}

long CQdCache::FindOrAllocCacheItem(uint16_t fieldID) {
  long found = FindCacheItem(fieldID);
  if (found >= 0) return found;
  if (count >= kCacheMaxEntries) return -1;
  if (count == capacity) {
    uint32_t grown = uint32_t(count) + kCacheGrowth;
    if (grown > kCacheMaxEntries) grown = kCacheMaxEntries;
    tagQDCACHE_STRC* bigger = new (std::nothrow) tagQDCACHE_STRC[grown];  // all fields zero
    if (bigger == nullptr) return -1;
    for (uint32_t i = 0; i < count; ++i) bigger[i] = items[i];
    delete[] items;
    items = bigger;
    capacity = static_cast<uint16_t>(grown);
  }
  items[count] = tagQDCACHE_STRC();
  items[count].fieldID = fieldID;
  return static_cast<long>(count++);
}

int CQdCache::SetCacheItemAsBinary(uint16_t fieldID, const unsigned char* bytes, uint16_t length) {
  if (bytes == nullptr && length != 0) return 0;
  long at = FindOrAllocCacheItem(fieldID);
  if (at < 0) return 0;
  unsigned char* copy = nullptr;
  if (length != 0) {
    copy = static_cast<unsigned char*>(std::malloc(length));
    if (copy == nullptr) return 0;
    std::memcpy(copy, bytes, length);
  }
  tagQDCACHE_STRC& entry = items[at];
  std::free(entry.data);
  entry.data = copy;
  entry.length = length;
  return 1;
}

int CQdCache::GetCacheItemAsBinary(uint16_t fieldID, uint16_t room, unsigned char* out,
                                   uint16_t* length) const {
  long at = FindCacheItem(fieldID);
  if (at < 0 || length == nullptr) return 0;
  const tagQDCACHE_STRC& entry = items[at];
  if (entry.length > room) return 0;
  if (entry.length != 0 && out == nullptr) return 0;
  *length = entry.length;
  if (entry.length != 0) std::memcpy(out, entry.data, entry.length);
  return 1;
}

// ---- CQdCookies ------------------------------------------------------------------------------

CQdCookies::CQdCookies() : m_dwCookiesLength(0) {
  std::memset(m_szCookies, 0, sizeof m_szCookies);
}

CQdCookies::~CQdCookies() {}

int CQdCookies::AddCookies(uint16_t fieldID, const char* value) {
  if (m_dwCookiesLength >= kCookiesSize - 1 || value == nullptr) return 0;
  if (std::strchr(value, '&') != nullptr) return 0;
  const uint32_t room = kCookiesSize - m_dwCookiesLength;
  char* at = m_szCookies + m_dwCookiesLength;
  // Measure first: a pair that does not fit must leave the text as it was.
  const bool first = m_dwCookiesLength == 0;
  int need = first ? std::snprintf(nullptr, 0, "%d=%s", int(fieldID), value)
                   : std::snprintf(nullptr, 0, "&%d=%s", int(fieldID), value);
  // room counts the terminator: at length 2040 it is 8, so a pair of 7 characters, its "&"
  // included, fits and brings the text to the full 2047.
  if (need < 0 || uint64_t(need) + 1 > room) return 0;
  if (first) {
    std::snprintf(at, room, "%d=%s", int(fieldID), value);
  } else {
    std::snprintf(at, room, "&%d=%s", int(fieldID), value);
  }
  m_dwCookiesLength += uint32_t(need);
  return 1;
}
