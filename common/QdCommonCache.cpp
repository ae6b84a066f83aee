// CQdCommon: the cache fields of answers and requests, and the cookies of the return header.
//
// A client keeps the values of the fields that the dictionary marks as cache fields: from the
// cookies of an answer's return header (ExtractCookiesField, which CreateStructToRead calls)
// and from the rows (ExtractCacheField), and sets them into its next request
// (AutoFillCacheAndCookiesToReq, FillCacheAndAddLine). None of these records an error code of
// its own; the SetItemBinaryValue they call records its codes as usual.
#include <cstring>

#include "codec/Decimal.h"
#include "codec/Scratch.h"
#include "common/DictSync.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "dict/QdDict.h"

using vz::ParseDecimalN;
using vz::Scratch;

namespace {

// A cookie text is at most 2047 characters; a longer column 3 is cut to 2049.
const uint16_t kCookieScratchSize = 2050;
// A cache field travels in at most this many bytes each way.
const uint16_t kCacheValueSize = 8194;

// Calls visit(column, field number) for each column of the structure record whose field the
// dictionary marks as a cache field, in column order, until visit returns false. The field
// number is the one of the dictionary's record, which the field mapper may alias. Returns 1
// when every call returned true.
template <class Visit>
int ForEachCacheField(CQdDict& dict, const tagQDSTRUCT_INFO& record, Visit visit) {
  const uint32_t columns = record.pwFieldID != nullptr ? record.wFieldNum : 0;
  for (uint32_t i = 0; i < columns; ++i) {
    const tagFIELDINFO* field = dict.GetFieldInfo(record.pwFieldID[i]);
    if (field == nullptr || !field->byCache) continue;
    const uint16_t fieldID = field->wFieldID;  // a copy: the record is byte-packed
    if (!visit(static_cast<uint16_t>(i), fieldID)) return 0;
  }
  return 1;
}

}  // namespace

int CQdCommon::ExtractCookiesField() {
  if (dict == nullptr || cache == nullptr) return 0;
  Scratch room;
  char* text = room.ReserveTextZeroed(kCookieScratchSize);
  if (text == nullptr) return 0;
  if (GetItemValueWithMapper(3, text, kCookieScratchSize, 0, 0, 0) == nullptr) return 1;
  const char* const end = text + std::strlen(text);
  // Pieces up to the next "&"; in each the first "=" separates the field number from the
  // value, which may hold further "=". A piece without "=" is skipped; "=y" is field 0.
  for (const char* piece = text; piece < end;) {
    const char* stop = static_cast<const char*>(std::memchr(piece, '&', size_t(end - piece)));
    if (stop == nullptr) stop = end;
    const char* equals = static_cast<const char*>(std::memchr(piece, '=', size_t(stop - piece)));
    if (equals != nullptr) {
      const uint16_t fieldID = static_cast<uint16_t>(ParseDecimalN(piece, size_t(equals - piece)));
      const tagFIELDINFO* field = dict->GetFieldInfo(fieldID);
      if (field != nullptr && field->byCache) {
        cache->SetCacheItemAsBinary(fieldID, reinterpret_cast<const unsigned char*>(equals + 1),
                                    static_cast<uint16_t>(stop - equals - 1));
      }
    }
    piece = stop + 1;
  }
  return 1;
}

int CQdCommon::ExtractCacheField() {
  SyncWithDict();
  if (dict == nullptr || cache == nullptr || binding.structInfo == nullptr) return 0;
  Scratch room;
  unsigned char* value = room.Reserve(kCacheValueSize);
  if (value == nullptr) return 0;
  return ForEachCacheField(*dict, *binding.structInfo, [&](uint16_t column, uint16_t fieldID) {
    uint16_t length = 0;
    return GetItemBinaryValue(column, kCacheValueSize, value, &length, 0, 0, kCurrentLine) &&
           cache->SetCacheItemAsBinary(fieldID, value, length);
  });
}

int CQdCommon::AutoFillCacheAndCookiesToReq() {
  SyncWithDict();
  if (dict == nullptr || cache == nullptr || binding.structInfo == nullptr) return 0;
  Scratch room;
  unsigned char* value = room.Reserve(kCacheValueSize);
  if (value == nullptr) return 0;
  // A cache field that the cache does not hold ends the filling: the later ones stay unset.
  return ForEachCacheField(*dict, *binding.structInfo, [&](uint16_t, uint16_t fieldID) {
    uint16_t length = 0;
    return cache->GetCacheItemAsBinary(fieldID, kCacheValueSize, value, &length) &&
           SetItemBinaryValue(fieldID, value, length, 0, 0);
  });
}

int CQdCommon::FillCacheAndAddLine() {
  const int filled = AutoFillCacheAndCookiesToReq();
  const int closed = AddLine();
  return filled == 1 && closed == 1 ? 1 : 0;
}
