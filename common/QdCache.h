/// \file
/// The session values of a client and the cookie text of a server.
///
/// Some fields travel back to the server in later requests once the server has handed them out;
/// the dictionary marks them with its cache flag. A CQdCache keeps those values for one client
/// session (CQdCommon fills it from answers and fills requests from it); a CQdCookies collects,
/// on the server, the cookie text that the return header of one answer carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../lib/Export.h"

/// One cache entry. The record itself is plain: its assignment copies the three fields, so the
/// pointer is shared; only CQdCache decides who owns `data`.
struct VIVOZUZAR_API tagQDCACHE_STRC {
  uint16_t fieldID;     ///< field number of the cached value
  uint16_t length;      ///< bytes of the value
  unsigned char* data;  ///< the entry's own heap copy of the value; null when length is 0

  tagQDCACHE_STRC() : fieldID(0), length(0), data(nullptr) {}
};

static_assert(offsetof(tagQDCACHE_STRC, length) == 2 &&
                  offsetof(tagQDCACHE_STRC, data) == sizeof(void*) &&
                  sizeof(tagQDCACHE_STRC) == 2 * sizeof(void*),
              "tagQDCACHE_STRC crosses the library boundary");

/// The values of the cache fields of one session, one entry per field number, in the order in
/// which their numbers were first stored. Values are bytes without terminator; an entry is never
/// removed, only replaced by storing its field number again. The cache owns every value and the
/// entry array.
///
/// A copy (construction or assignment) owns copies of all entries: the two caches never share
/// entry storage, so either may be changed or destroyed alone. A copy that cannot get its memory
/// holds no entries.
///
/// At most 65,535 entries: a further field number is refused. Not for use by two threads at once.
class VIVOZUZAR_API CQdCache {
 public:
  /// An empty cache.
  CQdCache();
  /// A cache of copies of other's entries (none when the memory cannot be had).
  CQdCache(const CQdCache& other);
  /// Replaces the entries by copies of other's (none when the memory cannot be had).
  CQdCache& operator=(const CQdCache& other);
  /// Releases every value and the entry array.
  virtual ~CQdCache();

  /// Stores a copy of length bytes under the field number, replacing an earlier value; length 0
  /// stores an empty value (null data). Returns 1, or 0 when memory cannot be had (an entry added
  /// by this call then stays, empty), when the cache is full, or when bytes is null and length is
  /// not 0.
  int SetCacheItemAsBinary(uint16_t fieldID, const unsigned char* bytes, uint16_t length);

  /// Copies the value of the field number to out and stores its length (no terminator written).
  /// Returns 0, writing nothing, when the number is not cached, the value is longer than
  /// room, or a pointer is null (out may be null only for an empty value).
  int GetCacheItemAsBinary(uint16_t fieldID, uint16_t room, unsigned char* out,
                           uint16_t* length) const;

 protected:
  /// Index of the entry of the field number, or -1.
  long FindCacheItem(uint16_t fieldID) const;

  /// Index of the entry of the field number, added (empty) when missing; the array grows by 50
  /// entries at a time, never past 65,535. Returns -1, with nothing changed, when memory cannot
  /// be had or the cache already holds 65,535 entries.
  long FindOrAllocCacheItem(uint16_t fieldID);

  // By the names and in the order its documentation gives:
  tagQDCACHE_STRC* items;  ///< owned; null while empty
  uint16_t count;          ///< entries in use
  uint16_t capacity;       ///< entries allocated

 private:
  void Release();
  void CopyFrom(const CQdCache& other);
};

/// The cookie text of one answer: pairs of a field number in decimal and a value joined by "=",
/// the pairs joined by "&", for instance "12=abc&7=x". At most 2047 characters. Only the first
/// "=" of a pair separates, so a value may hold "="; a value never holds "&".
class VIVOZUZAR_API CQdCookies {
 public:
  /// An empty cookie text.
  CQdCookies();
  /// Releases nothing: the text is the object's own.
  virtual ~CQdCookies();

  /// Appends the pair fieldID=value. Returns 0, with the text unchanged, once the text has 2047
  /// characters, when the pair and its terminator do not fit into the 2048 bytes, when value is
  /// null, or when value holds "&": such a value would split into pairs on the reader's side
  /// and hand it values for fields that the server never named.
  int AddCookies(uint16_t fieldID, const char* value);

  /// The zero-terminated cookie text.
  const char* GetCookies() const { return m_szCookies; }
  /// The length of the cookie text, without its terminator.
  uint32_t GetCookiesLength() const { return m_dwCookiesLength; }

 protected:
  char m_szCookies[2048];      ///< the text, zero-terminated
  uint32_t m_dwCookiesLength;  ///< GetCookiesLength
};
