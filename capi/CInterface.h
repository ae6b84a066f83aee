// The shared internals of the C interface: the classes behind its handles, the handles
// themselves, the out conventions of capi/vivozuzar_c.h and the guard every entry point runs in.
// The entry points live by concern in Dictionary.cpp, Message.cpp, MessageRead.cpp, Codecs.cpp
// and CInterface.cpp (status and version).
//
// Every entry point runs inside Guarded, so no exception leaves through it, checks its pointers
// and sizes before it touches an object, and turns the C++ results (1/0, 0/-1, null, sentinel
// numbers) into one status. The handles hold the C++ objects; the classes below derive from them
// only to reach what classifying a failure needs (whether an item is there at all, the codes a
// call recorded, the length of a cached value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "capi/vivozuzar_c.h"
#include "common/ItemScan.h"
#include "common/MessageReader.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "mapper/FieldsMapper.h"

namespace vz::capi {

constexpr uint32_t kCurrentLine = CQdCommon::kCurrentLine;
constexpr size_t kMaxValue = vz::kMaxItemValue;  // item values and cached values: 16-bit lengths
constexpr unsigned kCodedFlags = VZ_ITEM_ENCIPHER | VZ_ITEM_BASE64;
constexpr unsigned kAllFlags = kCodedFlags | VZ_ITEM_DIGITS;

// A handle's dictionary. An import fills a new one and, only when it succeeds, the handle takes
// it in place of the old one; what the new one is to keep of the old one moves over first.
class Dictionary : public CQdDict2 {
 public:
  Dictionary(uint16_t version, uint16_t buildNo) : CQdDict2(version, buildNo) {}

  void SetEdition(uint16_t version, uint16_t buildNo) {
    m_wVersion = version;
    m_wBuildNo = buildNo;
  }
  // Trades mappings (with their enabled flags) with other.
  void TradeMapping(Dictionary& other) {
    CFieldsMapper* mine = m_pFieldsMapper;
    m_pFieldsMapper = other.m_pFieldsMapper;
    other.m_pFieldsMapper = mine;
    if (m_pFieldsMapper) m_pFieldsMapper->dict = this;
    if (other.m_pFieldsMapper) other.m_pFieldsMapper->dict = &other;
  }
  void KeepReserved(const Dictionary& other) { m_dwReserved = other.m_dwReserved; }
  // Whether an image import read a mapper block: that enables the mapping, which a new
  // dictionary has disabled.
  bool MappingEnabled() const { return m_pFieldsMapper && m_pFieldsMapper->enabled; }
};

class Cache : public CQdCache {
 public:
  bool Full() const { return count == 0xFFFF; }
  // Length of the cached value of the field number; false when it is not cached.
  bool ValueLength(uint16_t fieldID, size_t* length) const {
    const long index = FindCacheItem(fieldID);
    if (index < 0) return false;
    *length = items[index].length;
    return true;
  }
};

class Cookies : public CQdCookies {};

enum class Binding { kNone, kWrite, kRead };

class Message : public CQdCommon {
 public:
  Message(Dictionary* d, Cache* c) : CQdCommon(d, c), hasCache(c != nullptr) {}

  // Item column of the line at lineOffset as the library's message reader sees an item: its
  // characters and whether it holds an escape. False when the line has no such item.
  bool ItemAt(uint16_t column, uint32_t lineOffset, int mapping, vz::ItemView* item) {
    uint32_t start = 0, end = 0;
    if (FindFieldByIndex(column, &start, &end, lineOffset, mapping) != 1) return false;
    item->text = GetBufferAddress() + start;
    item->length = end - start;
    item->escaped = std::memchr(item->text, '\\', item->length) != nullptr;
    return true;
  }

  // The first column of the field in the selected structure record (the displayed one when the
  // structure is mapped, as the C++ reads by field number take it).
  bool ColumnOfField(uint16_t fieldID, uint16_t* column) {
    const tagQDSTRUCT_INFO* record = GetStructInfo();
    if (record == nullptr || record->pwFieldID == nullptr) return false;
    const uint16_t* fields = record->pwFieldID;  // copies: the record is byte-packed
    const uint16_t count = record->wFieldNum;
    for (uint16_t i = 0; i < count; ++i) {
      if (fields[i] == fieldID) {
        *column = i;
        return true;
      }
    }
    return false;
  }

  // Runs call with both codes cleared and tells whether it recorded one; the codes afterwards
  // are the new ones where it recorded any, the old ones otherwise. For the calls that refuse
  // without recording (the cache filling), whose families do not look at the fatal code.
  template <class Call>
  bool Recorded(Call call, int* result) {
    const uint32_t oldFatal = lastFatalError, oldCommon = lastCommonError;
    lastFatalError = 0;
    lastCommonError = 0;
    *result = call();
    const bool recorded = lastFatalError != 0 || lastCommonError != 0;
    if (lastFatalError == 0) lastFatalError = oldFatal;
    if (lastCommonError == 0) lastCommonError = oldCommon;
    return recorded;
  }

  // Whether line 0 is a return header: five items, each closed by "|", then the line separator.
  // Every answer begins so; a request line, an HTML error page, garbage or an empty text does
  // not, and the header reads refuse it instead of reading numbers out of whatever is there.
  bool HasReturnHeader() const {
    constexpr int kHeaderItems = 5;
    const char* text = binding.buffer;
    const uint32_t limit = m_dwSearchLimit;
    uint32_t p = 0;
    for (int item = 0; item < kHeaderItems; ++item) {
      const uint32_t end = ItemEnd(text, p, limit);
      if (end == limit || text[end] != '|') return false;
      p = end + 1;
    }
    return limit - p >= 2 && text[p] == '\r' && text[p + 1] == '\n';
  }

  uint32_t Fatal() const { return lastFatalError; }
  uint32_t Common() const { return lastCommonError; }
  uint32_t UsedLength() const { return textLen + 1; }

  // The handle's dictionary was replaced by d, whose tables are others: the message takes d, and
  // its next call finds its structure there again (or goes on without one where d has none), as
  // after any change of its dictionary. Nothing of the old dictionary, which is freed next, is
  // used again.
  void Repoint(CQdDict2* d) { SetDict(d); }

  Binding binding_ = Binding::kNone;
  const bool hasCache;
};

// ---- the out conventions ----

inline bool BadOut(const void* out, size_t capacity) {
  return out == nullptr && capacity != 0;
}

inline int TextOut(const char* text, size_t n, char* out, size_t capacity, size_t* length) {
  if (length) *length = n;
  if (n >= capacity) {
    if (capacity) out[0] = '\0';
    return VZ_E_TOO_SMALL;
  }
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
  return VZ_OK;
}

inline int BytesOut(const void* data, size_t n, void* out, size_t capacity, size_t* length) {
  if (length) *length = n;
  if (n > capacity) return VZ_E_TOO_SMALL;
  if (n) std::memcpy(out, data, n);
  return VZ_OK;
}

template <class Body>
int Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VZ_E_NOMEM;
  } catch (...) {
    return VZ_E_INTERNAL;
  }
}

inline int Result(int cppResult) {
  return cppResult == 1 ? VZ_OK : VZ_E_MESSAGE;
}

inline bool ValidFlags(unsigned flags, bool text) {
  if (flags & ~kAllFlags) return false;
  if (flags & VZ_ITEM_DIGITS) return text && flags == VZ_ITEM_DIGITS;
  return true;
}

// VZ_E_NOT_FOUND for a text read, out left an empty text.
inline int NotFoundText(char* out, size_t capacity) {
  if (capacity) out[0] = '\0';
  return VZ_E_NOT_FOUND;
}

inline const unsigned char kNoBytes[1] = {0};  // the source of an empty value given as NULL

}  // namespace vz::capi

// The handles. Each holds its C++ object; a message also remembers how it is bound.
//
// A dictionary handle holds its dictionary through a pointer, which a successful import replaces
// (Replace, in Dictionary.cpp) and counts. A message takes the handle's dictionary anew
// (Message::Repoint) before any call that reaches the dictionary once that count has moved on since
// it last looked: it never uses the old dictionary, which is freed with the import. The messages
// are not listed in the handle, so creating one only reads the handle, as messages of several
// threads may. The handle also keeps the report of its last failed import.
struct vz_dict {
  vz::capi::Dictionary* impl = nullptr;
  uint32_t replaced = 0;       // successful imports so far
  int lastStatus = VZ_OK;      // of the last import; VZ_OK also before any
  char* lastReport = nullptr;  // its report (std::malloc), null when none could be built
  ~vz_dict() {
    delete impl;
    std::free(lastReport);
  }
};
struct vz_cache {
  vz::capi::Cache impl;
};
struct vz_cookies {
  vz::capi::Cookies impl;
};
struct vz_message {
  vz::capi::Message impl;
  const vz_dict* owner;
  uint32_t seen;  // the owner's count of imports when impl last took its dictionary
  vz_message(vz_dict* dict, vz_cache* cache)
      : impl(dict->impl, cache != nullptr ? &cache->impl : nullptr),
        owner(dict),
        seen(dict->replaced) {}
};

namespace vz::capi {

// The message, on the handle's dictionary as it is now (see vz_dict); null for null.
inline Message* Current(vz_message* message) {
  if (message == nullptr) return nullptr;
  if (message->seen != message->owner->replaced) {
    message->impl.Repoint(message->owner->impl);
    message->seen = message->owner->replaced;
  }
  return &message->impl;
}

inline Message* Bound(vz_message* message) {
  Message* m = Current(message);
  return m != nullptr && m->binding_ != Binding::kNone ? m : nullptr;
}

inline Message* Writable(vz_message* message) {
  Message* m = Current(message);
  return m != nullptr && m->binding_ == Binding::kWrite ? m : nullptr;
}

// The status of a message entry point that needs a bound message (or one bound for writing).
inline int NotBound(vz_message* message) {
  return message == nullptr ? VZ_E_ARGUMENT : VZ_E_STATE;
}

// Runs body(m) for a message bound for writing (OnWritable) or bound at all (OnBound), under
// Guarded; otherwise VZ_E_ARGUMENT for NULL and VZ_E_STATE.
template <class Body>
int OnWritable(vz_message* message, Body body) {
  return Guarded([&] {
    Message* m = Writable(message);
    return m != nullptr ? body(m) : NotBound(message);
  });
}

template <class Body>
int OnBound(vz_message* message, Body body) {
  return Guarded([&] {
    Message* m = Bound(message);
    return m != nullptr ? body(m) : NotBound(message);
  });
}

template <class Handle, class... Args>
int Create(Handle** handle, Args... args) {
  if (handle == nullptr) return VZ_E_ARGUMENT;
  *handle = new (std::nothrow) Handle(args...);
  return *handle != nullptr ? VZ_OK : VZ_E_NOMEM;
}

template <class Handle>
int CreatePlain(Handle** handle) {
  if (handle == nullptr) return VZ_E_ARGUMENT;
  *handle = new (std::nothrow) Handle();
  return *handle != nullptr ? VZ_OK : VZ_E_NOMEM;
}

}  // namespace vz::capi
