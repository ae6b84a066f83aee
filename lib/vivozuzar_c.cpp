// The C interface over the C++ classes. Every entry point runs inside Guarded, so no exception
// leaves through it, checks its pointers and sizes before it touches an object, and turns the
// C++ results (1/0, 0/-1, null, sentinel numbers) into one status. The handles hold the C++
// objects; the classes below derive from them only to reach what classifying a failure needs
// (whether an item is there at all, the codes a call recorded, the length of a cached value).
#include "lib/vivozuzar_c.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"
#include "common/ItemScan.h"
#include "common/MessageErrors.h"
#include "common/MessageReader.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "dict/DictFileRefusal.h"
#include "dict/FieldRecordImage.h"
#include "dict/QdDict2.h"
#include "lib/Frame.h"
#include "mapper/FieldsMapper.h"

#ifndef VZ_RELEASE_MAJOR
#error "VZ_RELEASE_MAJOR, VZ_RELEASE_MINOR and VZ_RELEASE_PATCH come from the build"
#endif

namespace vz {
namespace {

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

// How far a message may use its buffer. kNone refuses the calls that need one, kRead lets through
// those made by OnBound, ByColumn and ByField, and kWrite lets through these and the ones made by
// OnWritable.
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
    // The selected record decides the column, so the same field number can give another column
    // after the message is bound to another structure. A missing record or field list counts as
    // "field not there", and of a field listed twice the first place wins.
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

  // Changed by the two bind calls alone. They reset it to kNone before they select the structure,
  // so a failed rebind cannot leave the message working on its former buffer.
  Binding binding_ = Binding::kNone;
  // Fixed at creation. The cache entry points look at it first and answer VZ_E_STATE for a message
  // made without a cache.
  const bool hasCache;
};

// ---- the out conventions ----

bool BadOut(const void* out, size_t capacity) {
  // A null buffer is accepted with capacity 0, which is how a caller asks for the length alone;
  // with a capacity it would be written through, so it is refused.
  return out == nullptr && capacity != 0;
}

// Here n leaves out the terminator, so the text needs n + 1 bytes. "abc" with capacity 3 gives
// VZ_E_TOO_SMALL, an empty string in out and length 3; capacity 4 holds it. The length is stored
// before the test so that it is known in both cases.
int TextOut(const char* text, size_t n, char* out, size_t capacity, size_t* length) {
  if (length) *length = n;
  if (n >= capacity) {
    if (capacity) out[0] = '\0';
    return VZ_E_TOO_SMALL;
  }
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
  return VZ_OK;
}

// Bytes have no terminator, so n equal to capacity still fits. When they do not fit, out is left
// untouched. The copy is skipped for n 0 because the callers may pass a null data pointer with it.
int BytesOut(const void* data, size_t n, void* out, size_t capacity, size_t* length) {
  if (length) *length = n;
  if (n > capacity) return VZ_E_TOO_SMALL;
  if (n) std::memcpy(out, data, n);
  return VZ_OK;
}

// Turns an exception into a status, since none may cross into C callers; a status returned by body
// passes through unchanged. Calls may nest, as in vz_message_fill_cache_and_add_line, because the
// inner one hands back a plain number.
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

// For the C++ calls that answer 1 for success. VZ_E_MESSAGE sends the caller to
// vz_message_last_error for the code that tells the cause.
int Result(int cppResult) {
  return cppResult == 1 ? VZ_OK : VZ_E_MESSAGE;
}

// Unknown bits are refused. The digit code stands alone and applies to text, so VZ_ITEM_DIGITS
// joined with VZ_ITEM_BASE64 fails, and so does VZ_ITEM_DIGITS for a bytes call. ReadText and the
// text writers rely on this when they compare flags for equality with it.
bool ValidFlags(unsigned flags, bool text) {
  if (flags & ~kAllFlags) return false;
  if (flags & VZ_ITEM_DIGITS) return text && flags == VZ_ITEM_DIGITS;
  return true;
}

// ---- reading items ----

// Reads the value of an item into out (text: with a terminating zero byte), whole or not at all:
// the library's item decode has the same exact-size contract as this interface. VZ_E_NOT_FOUND
// when the line has no such item, VZ_E_INVALID when its text does not decode with the flags or
// its value holds more than a value can (a received text; it is not cut).
int ReadValue(Message& m, uint16_t column, uint32_t lineOffset, int mapping, unsigned flags,
              unsigned char* out, size_t capacity, bool text, size_t* length) {
  auto empty = [&] {
    if (text && capacity) out[0] = 0;
  };
  vz::ItemView item;
  if (!m.ItemAt(column, lineOffset, mapping, &item)) {
    empty();
    return VZ_E_NOT_FOUND;
  }
  unsigned coding = vz::kItemPlain;
  if (flags & VZ_ITEM_ENCIPHER) coding |= vz::kItemEnciphered;
  if (flags & VZ_ITEM_BASE64) coding |= vz::kItemBase64;
  if (flags & VZ_ITEM_DIGITS) coding = vz::kItemDigits;
  // A text needs its terminator's byte even when empty: capacity 0 holds no text at all.
  const size_t room = text ? (capacity ? capacity - 1 : 0) : capacity;
  const uint32_t fits = room < 0xFFFFFFFFu ? static_cast<uint32_t>(room) : 0xFFFFFFFFu;
  uint32_t n = 0;
  if (coding == vz::kItemDigits) {
    // The digit code carries a text, which ends at a zero byte (as the 4X reads read it): decoded
    // whole first, so that the length told is the text's.
    vz::Scratch room2;
    unsigned char* whole = room2.Reserve(item.length / 3 + 1);
    if (whole == nullptr) return VZ_E_NOMEM;
    if (vz::DecodeItem(item, coding, whole, item.length / 3 + 1, &n) !=
        vz::DecodeResult::kDecoded) {
      empty();
      return VZ_E_INVALID;
    }
    n = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(whole), n));
    return TextOut(reinterpret_cast<const char*>(whole), n, reinterpret_cast<char*>(out), capacity,
                   length);
  }
  const vz::DecodeResult r = vz::DecodeItem(item, coding, out, fits, &n);
  if (r == vz::DecodeResult::kNoMemory) return VZ_E_NOMEM;
  if (r == vz::DecodeResult::kInvalid || n > vz::kMaxItemValue) {
    empty();
    return VZ_E_INVALID;
  }
  if (length) *length = n;
  if (r == vz::DecodeResult::kTooSmall || (text && capacity == 0)) {
    empty();
    return VZ_E_TOO_SMALL;
  }
  if (text) out[n] = 0;
  return VZ_OK;
}

int ReadText(Message& m, uint16_t column, unsigned flags, char* out, size_t capacity,
             size_t* length) {
  return ReadValue(m, column, kCurrentLine, 1, flags, reinterpret_cast<unsigned char*>(out),
                   capacity, true, length);
}

// A header item of line 0, plain and unmapped.
int ReadHeaderText(Message& m, uint16_t column, char* out, size_t capacity, size_t* length) {
  return ReadValue(m, column, 0, 0, VZ_ITEM_PLAIN, reinterpret_cast<unsigned char*>(out), capacity,
                   true, length);
}

// Whether item column of the line at lineOffset reads at all; the number reads of the C++
// interface answer a sentinel that a stored value can equal.
int NumberReadable(Message& m, uint16_t column, uint32_t lineOffset, int mapping) {
  char scratch[260];
  if (m.GetItemValueWithMapper(column, scratch, sizeof scratch, 0, lineOffset, mapping) != nullptr)
    return VZ_OK;
  vz::ItemView item;
  return m.ItemAt(column, lineOffset, mapping, &item) ? VZ_E_INVALID : VZ_E_NOT_FOUND;
}

// The value is written after the item has proved readable, so on failure the caller's variable
// keeps what it held.
int ReadLong(Message& m, uint16_t column, int32_t* value) {
  const int status = NumberReadable(m, column, kCurrentLine, 1);
  if (status == VZ_OK) *value = m.GetItemLongValue(column, kCurrentLine);
  return status;
}

int ReadFlag(Message& m, uint16_t column, uint8_t* value) {
  const int status = NumberReadable(m, column, kCurrentLine, 1);
  if (status == VZ_OK) *value = m.GetItemFlagValue(column, kCurrentLine);
  return status;
}

// ---- checks shared by the message entry points ----

Message* Bound(vz_message* message);
// Declared ahead of the definition, which has to wait until vz_message is complete because it
// looks into impl.
Message* Writable(vz_message* message);

// ---- the codecs and the error texts, over the internal functions ----

constexpr size_t kMaxCodecInput = 0x3FFFFFFF;  // its coded forms still count in 32 signed bits
using vz::kMaxEncipheredValue;
const unsigned char kNoBytes[1] = {0};  // the source of an empty value given as NULL

// The codecs count room in signed 32 bits. A capacity of 0x80000000 would turn negative in the
// cast, so anything above 0x7FFFFFFF is offered as that much.
int32_t Room(size_t capacity) {
  return static_cast<int32_t>(capacity < 0x7FFFFFFF ? capacity : 0x7FFFFFFF);
}

int EscapeEncodeTo(const void* data, size_t n, char* out, size_t capacity, size_t* length) {
  const unsigned char* src = static_cast<const unsigned char*>(data);
  // The first try writes straight into the caller's room and in the common case needs no scratch
  // memory. With capacity 0 there is nothing to write into, so the length has to come from the
  // scratch pass.
  if (capacity > 0) {
    const int written = EscapeEncode(src, static_cast<uint32_t>(n), out, Room(capacity));
    if (written >= 0) {
      if (length) *length = static_cast<size_t>(written);
      return VZ_OK;
    }
  }
  Scratch scratch;  // 2n + 1 always holds the escaped text
  // Every byte may become a pair, hence 2n, and one byte goes to the terminator. For the largest
  // accepted n, 0x3FFFFFFF, this is 0x7FFFFFFF, the highest value the signed room below can carry.
  char* whole = scratch.ReserveText(2 * n + 1);
  if (whole == nullptr) return VZ_E_NOMEM;
  const int written =
      EscapeEncode(src, static_cast<uint32_t>(n), whole, static_cast<int32_t>(2 * n + 1));
  // The room is known to be enough, so a refusal here cannot be blamed on the caller's buffer.
  if (written < 0) return VZ_E_INTERNAL;
  return TextOut(whole, static_cast<size_t>(written), out, capacity, length);
}

int Base64EncodeTo(const void* data, size_t n, char* out, size_t capacity, size_t* length) {
  const unsigned char* src = static_cast<const unsigned char*>(data);
  // Three bytes, or a started group of three, become four characters: n = 4 gives 4 * (6 / 3) = 8.
  // The size is known without encoding, so no scratch pass is needed.
  const size_t needed = 4 * ((n + 2) / 3);
  // TextOut meets the same needed >= capacity and returns before it copies, so the empty source is
  // not read for needed bytes. Weakening either test would make it read past the end of that
  // string.
  if (needed >= capacity) return TextOut("", needed, out, capacity, length);
  const int written =
      Base64Encode(src, static_cast<uint32_t>(n), out, static_cast<int32_t>(needed + 1));
  if (written < 0) return VZ_E_INTERNAL;
  if (length) *length = static_cast<size_t>(written);
  return VZ_OK;
}

// Decodes with decode (EscapeDecode or Base64Decode), whose -1 stands for a refused text and for
// too small a room alike: a refusal into room of bound bytes, which always suffices, tells them
// apart.
template <class Decode>
int DecodeTo(Decode decode, const char* text, size_t n, size_t bound, void* out, size_t capacity,
             size_t* length) {
  if (capacity > 0) {
    const int got =
        decode(text, static_cast<int32_t>(n), static_cast<unsigned char*>(out), Room(capacity));
    if (got >= 0) {
      if (length) *length = static_cast<size_t>(got);
      return VZ_OK;
    }
    // In room of at least bound bytes the direct try cannot have failed for space, so the text
    // itself is at fault and a second pass would tell nothing new.
    if (capacity >= bound) return VZ_E_INVALID;
  }
  Scratch scratch;
  unsigned char* whole = scratch.Reserve(bound);
  if (whole == nullptr) return VZ_E_NOMEM;
  // Here a negative result has one meaning left, a malformed text. A good one gives its true
  // length, and BytesOut then reports the size needed: "QUI=" has bound 3 and decodes to 2 bytes,
  // so capacity 1 ends as VZ_E_TOO_SMALL with length 2.
  const int got = decode(text, static_cast<int32_t>(n), whole, static_cast<int32_t>(bound));
  if (got < 0) return VZ_E_INVALID;
  return BytesOut(whole, static_cast<size_t>(got), out, capacity, length);
}

int EscapeDecodeTo(const char* text, size_t n, void* out, size_t capacity, size_t* length) {
  // An empty text is an empty value, which fits any capacity. It is answered here because DecodeTo
  // would otherwise work with a bound of 0.
  if (n == 0) return BytesOut(nullptr, 0, out, capacity, length);
  // The text length itself serves as the bound: an escape pair shrinks to one byte and other bytes
  // stay single, so the value is no longer than its text.
  return DecodeTo(EscapeDecode, text, n, n, out, capacity, length);
}

int Base64DecodeTo(const char* text, size_t n, void* out, size_t capacity, size_t* length) {
  if (n == 0) return BytesOut(nullptr, 0, out, capacity, length);
  // Base64 comes in groups of four characters, so another length is refused before any decoding,
  // whatever the capacity.
  if (n % 4 != 0) return VZ_E_INVALID;
  // Four characters give at most three bytes: 8 characters have bound 6, and padding can just
  // lower the true length.
  return DecodeTo(Base64Decode, text, n, n / 4 * 3, out, capacity, length);
}

int EncipherTo(const void* value, size_t n, void* out, size_t capacity, size_t* length) {
  // Declared outside the call and kept until the return, because block may point into this room
  // and BytesOut still has to copy from it.
  Scratch scratch;
  const unsigned char* block = nullptr;
  uint32_t blockLength = 0;
  const uint32_t code = EncipherItemValue(static_cast<const unsigned char*>(value),
                                          static_cast<uint32_t>(n), scratch, &block, &blockLength);
  if (code == kQdErrNoScratch) return VZ_E_NOMEM;
  // CodecEntry has already limited the length to kMaxEncipheredValue, so another code than the one
  // for missing memory is not the caller's doing.
  if (code != 0) return VZ_E_INTERNAL;
  return BytesOut(block, blockLength, out, capacity, length);
}

int DecipherTo(const void* block, size_t n, void* out, size_t capacity, size_t* length) {
  // An enciphered block carries a 2-byte length even for an empty value, so no valid block is
  // empty.
  if (n == 0) return VZ_E_INVALID;
  Scratch scratch;
  const unsigned char* value = nullptr;
  uint32_t valueLength = 0;
  const uint32_t code = DecipherItemValue(static_cast<const unsigned char*>(block),
                                          static_cast<uint32_t>(n), scratch, &value, &valueLength);
  if (code == kQdErrNoScratch) return VZ_E_NOMEM;
  // Unlike in EncipherTo, the bytes come from outside and may be anything, so a failure other than
  // missing memory means that they are not a valid block.
  if (code != 0) return VZ_E_INVALID;
  return BytesOut(value, valueLength, out, capacity, length);
}

// The text an error header carries for a fatal code; null for 0 and the common codes.
const char* FatalText(uint32_t code) {
  // The two common codes have no text in the error header, so they are answered like 0, and
  // vz_error_message turns the null into VZ_E_NOT_FOUND.
  if (code == 0 || code == kQdErrNoField || code == kQdErrNoItem) return nullptr;
  return QdFatalErrorMessage(code);
}

// VZ_E_NOT_FOUND for a text read, out left an empty text.
int NotFoundText(char* out, size_t capacity) {
  if (capacity) out[0] = '\0';
  return VZ_E_NOT_FOUND;
}

// The next-page identifier of the header: the field without its leading "P".
int ReadNextPage(Message& m, char* out, size_t capacity, size_t* length) {
  Scratch scratch;
  char* field = scratch.ReserveText(kMaxValue + 1);
  if (field == nullptr) return VZ_E_NOMEM;
  size_t n = 0;
  const int status = ReadHeaderText(m, 4, field, kMaxValue + 1, &n);
  if (status != VZ_OK) return status;
  if (n == 0) return NotFoundText(out, capacity);
  if (field[0] != 'P') return VZ_E_INVALID;
  return TextOut(field + 1, n - 1, out, capacity, length);
}

}  // namespace
}  // namespace vz

// The handles. Each holds its C++ object; a message also remembers how it is bound.
//
// A dictionary handle holds its dictionary through a pointer, which a successful import replaces
// (vz::Replace) and counts. A message takes the handle's dictionary anew (Message::Repoint)
// before any call that reaches the dictionary once that count has moved on since it last looked:
// it never uses the old dictionary, which is freed with the import. The messages are not listed
// in the handle, so creating one only reads the handle, as messages of several threads may.
// The handle also keeps the report of its last failed import.
struct vz_dict {
  vz::Dictionary* impl = nullptr;
  uint32_t replaced = 0;       // successful imports so far
  int lastStatus = VZ_OK;      // of the last import; VZ_OK also before any
  char* lastReport = nullptr;  // its report (std::malloc), null when none could be built
  ~vz_dict() {
    delete impl;
    std::free(lastReport);
  }
};
struct vz_cache {
  vz::Cache impl;
};
struct vz_cookies {
  vz::Cookies impl;
};
struct vz_message {
  vz::Message impl;
  const vz_dict* owner;
  uint32_t seen;  // the owner's count of imports when impl last took its dictionary
  vz_message(vz_dict* dict, vz_cache* cache)
      : impl(dict->impl, cache != nullptr ? &cache->impl : nullptr),
        owner(dict),
        seen(dict->replaced) {}
};

namespace vz {
namespace {

// The message, on the handle's dictionary as it is now (see vz_dict); null for null.
Message* Current(vz_message* message) {
  if (message == nullptr) return nullptr;
  if (message->seen != message->owner->replaced) {
    message->impl.Repoint(message->owner->impl);
    message->seen = message->owner->replaced;
  }
  return &message->impl;
}

Message* Bound(vz_message* message) {
  Message* m = Current(message);
  return m != nullptr && m->binding_ != Binding::kNone ? m : nullptr;
}

Message* Writable(vz_message* message) {
  Message* m = Current(message);
  return m != nullptr && m->binding_ == Binding::kWrite ? m : nullptr;
}

// The status of a message entry point that needs a bound message (or one bound for writing).
int NotBound(vz_message* message) {
  // Called after Bound or Writable gave null, so a message that is there must be in the wrong
  // binding state.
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
  // The non-throwing new gives null when memory cannot be had, so *handle is null after
  // VZ_E_NOMEM. An exception from the constructor is still caught by the Guarded around the call,
  // and *handle then keeps its former value.
  if (handle == nullptr) return VZ_E_ARGUMENT;
  *handle = new (std::nothrow) Handle(args...);
  return *handle != nullptr ? VZ_OK : VZ_E_NOMEM;
}

// The handle takes fresh as its dictionary, and frees the old one; its messages follow (Current).
void Replace(vz_dict* dict, Dictionary* fresh) {
  delete dict->impl;
  dict->impl = fresh;
  ++dict->replaced;
}

// Records the outcome of an import of the handle, with its report (taken over; may be null), and
// returns status.
int ImportOutcome(vz_dict* dict, int status, char* report) {
  std::free(dict->lastReport);
  dict->lastReport = report;
  dict->lastStatus = status;
  return status;
}

// A report, or null when memory ran out building it.
char* Report(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* report = static_cast<char*>(std::malloc(n));
  if (report) std::memcpy(report, text, n);
  return report;
}

int ImportFile(vz_dict* dict, const char* path) {
  Dictionary* fresh = new (std::nothrow) Dictionary(0, 0);
  if (fresh == nullptr) return ImportOutcome(dict, VZ_E_NOMEM, nullptr);
  DictFileReading reading;
  ReadDictFile(path, *fresh, &reading);
  if (reading.verdict != DictFileVerdict::kTaken) {
    delete fresh;
    const int status = reading.verdict == DictFileVerdict::kMemory ? VZ_E_NOMEM : VZ_E_FILE;
    return ImportOutcome(dict, status, DictFileRefusalText(path, reading, nullptr));
  }
  // As ImportFromXML: the version and build number of the file; the mapping and the reserved
  // value of the dictionary.
  fresh->SetEdition(reading.version, reading.buildNo);
  fresh->TradeMapping(*dict->impl);
  fresh->KeepReserved(*dict->impl);
  Replace(dict, fresh);
  return ImportOutcome(dict, VZ_OK, nullptr);
}

int ImportImage(vz_dict* dict, const void* image, uint32_t size, size_t* used) {
  Dictionary* fresh = new (std::nothrow) Dictionary(0, 0);
  if (fresh == nullptr) return ImportOutcome(dict, VZ_E_NOMEM, nullptr);
  uint32_t read = 0;
  if (fresh->ImportCommonAndGetUsed(image, size, read) != 1) {
    delete fresh;
    // The import says 0 for both; an image that reads whole was refused for memory.
    if (FullImageReadsWhole(static_cast<const unsigned char*>(image), size))
      return ImportOutcome(dict, VZ_E_NOMEM, nullptr);
    char report[96];
    std::snprintf(report, sizeof report, "the image does not read whole within its %lu bytes",
                  static_cast<unsigned long>(size));
    return ImportOutcome(dict, VZ_E_INVALID, Report(report));
  }
  // An image without a mapper block leaves the mapping as it was.
  if (!fresh->MappingEnabled()) fresh->TradeMapping(*dict->impl);
  Replace(dict, fresh);
  if (used) *used = read;
  return ImportOutcome(dict, VZ_OK, nullptr);
}

// What vz_dict_last_error gives after a failed import whose report could not be built.
constexpr const char* kNoMemoryReport = "memory ran out while the dictionary was imported";

template <class Handle>
int CreatePlain(Handle** handle) {
  if (handle == nullptr) return VZ_E_ARGUMENT;
  *handle = new (std::nothrow) Handle();
  return *handle != nullptr ? VZ_OK : VZ_E_NOMEM;
}

}  // namespace
}  // namespace vz

using vz::Guarded;

// ---- status and version ----

const char* VZ_CALL vz_status_text(int status) {
  // The texts are string literals: the caller must not free them, and they stay valid for the life
  // of the library. A number outside the list gets a text as well, so the result is not null.
  switch (status) {
    case VZ_OK:
      return "VZ_OK: success";
    case VZ_E_ARGUMENT:
      return "VZ_E_ARGUMENT: a required pointer is NULL, or a size or length is out of range";
    case VZ_E_NOMEM:
      return "VZ_E_NOMEM: memory could not be had";
    case VZ_E_NOT_FOUND:
      return "VZ_E_NOT_FOUND: no such structure, field, column, line, cache entry or next page";
    case VZ_E_TOO_SMALL:
      return "VZ_E_TOO_SMALL: the buffer is too small; the length tells the size needed";
    case VZ_E_INVALID:
      return "VZ_E_INVALID: the input is not of its form";
    case VZ_E_FILE:
      return "VZ_E_FILE: the file cannot be read or is malformed";
    case VZ_E_REFUSED:
      return "VZ_E_REFUSED: the object refused the change";
    case VZ_E_STATE:
      return "VZ_E_STATE: the message is not bound for this call, or has no cache";
    case VZ_E_MESSAGE:
      return "VZ_E_MESSAGE: the message recorded an error code";
    case VZ_E_INTERNAL:
      return "VZ_E_INTERNAL: an unexpected failure inside the library";
    default:
      return "unknown status";
  }
}

int VZ_CALL vz_version(char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    char version[16];
    VIVozuZarGetVer(version, sizeof version);
    return vz::TextOut(version, std::strlen(version), out, capacity, length);
  });
}

int VZ_CALL vz_library_key_is_development(int* development) {
  if (development == nullptr) return VZ_E_ARGUMENT;
  *development = vz::LibraryKeyIsDevelopment() ? 1 : 0;
  return VZ_OK;
}

// Each part is optional, and a null pointer just skips it. The numbers come from the build and are
// separate from the string that vz_version gives.
int VZ_CALL vz_release_version(unsigned* major, unsigned* minor, unsigned* patch) {
  if (major) *major = VZ_RELEASE_MAJOR;
  if (minor) *minor = VZ_RELEASE_MINOR;
  if (patch) *patch = VZ_RELEASE_PATCH;
  return VZ_OK;
}

// ---- the dictionary ----

int VZ_CALL vz_dict_create(uint16_t version, uint16_t build_no, vz_dict** dict) {
  return Guarded([&] {
    const int status = vz::CreatePlain(dict);
    if (status != VZ_OK) return status;
    (*dict)->impl = new (std::nothrow) vz::Dictionary(version, build_no);
    if ((*dict)->impl != nullptr) return VZ_OK;
    delete *dict;
    *dict = nullptr;
    return VZ_E_NOMEM;
  });
}

void VZ_CALL vz_dict_free(vz_dict* dict) {
  // Deleting null does nothing in C++, so a null handle may be passed here and to the other free
  // functions.
  delete dict;
}

int VZ_CALL vz_dict_import_file(vz_dict* dict, const char* path) {
  return Guarded([&] {
    if (dict == nullptr || path == nullptr) return VZ_E_ARGUMENT;
    return vz::ImportFile(dict, path);
  });
}

int VZ_CALL vz_dict_import_image(vz_dict* dict, const void* image, size_t size, size_t* used) {
  return Guarded([&] {
    if (dict == nullptr || image == nullptr || size == 0 || size > UINT32_MAX) return VZ_E_ARGUMENT;
    return vz::ImportImage(dict, image, static_cast<uint32_t>(size), used);
  });
}

int VZ_CALL vz_dict_last_error(const vz_dict* dict, char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (dict == nullptr || vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (dict->lastStatus == VZ_OK) return vz::NotFoundText(out, capacity);
    const char* report = dict->lastReport ? dict->lastReport : vz::kNoMemoryReport;
    return vz::TextOut(report, std::strlen(report), out, capacity, length);
  });
}

int VZ_CALL vz_dict_export_image(const vz_dict* dict, void* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (dict == nullptr || vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    uint32_t used = 0;
    const uint32_t direct = static_cast<uint32_t>(capacity < UINT32_MAX ? capacity : UINT32_MAX);
    if (direct > 0 && dict->impl->ExportCommonAndGetUsed(out, direct, used) == 1) {
      if (length) *length = used;
      return VZ_OK;
    }
    // The image does not fit: find its length in room that doubles until it does.
    for (uint64_t room = 4096; room <= UINT32_MAX; room *= 2) {
      if (room <= direct) continue;
      void* image = std::malloc(static_cast<size_t>(room));
      if (image == nullptr) return VZ_E_NOMEM;
      const int done = dict->impl->ExportCommonAndGetUsed(image, static_cast<uint32_t>(room), used);
      std::free(image);
      if (done == 1) {
        if (length) *length = used;
        return VZ_E_TOO_SMALL;
      }
    }
    return VZ_E_INTERNAL;
  });
}

int VZ_CALL vz_dict_load_mapper(vz_dict* dict, const char* path, int enable) {
  return Guarded([&] {
    if (dict == nullptr) return VZ_E_ARGUMENT;
    return dict->impl->LoadFieldsMapper(path, enable ? 1 : 0) == 1 ? VZ_OK : VZ_E_FILE;
  });
}

int VZ_CALL vz_dict_version(const vz_dict* dict, uint16_t* version, uint16_t* build_no) {
  if (dict == nullptr) return VZ_E_ARGUMENT;
  if (version) *version = dict->impl->GetVersion();
  if (build_no) *build_no = dict->impl->GetBuildNo();
  return VZ_OK;
}

int VZ_CALL vz_dict_struct_count(const vz_dict* dict, uint16_t* count) {
  if (dict == nullptr || count == nullptr) return VZ_E_ARGUMENT;
  *count = dict->impl->GetStructNum();
  return VZ_OK;
}

int VZ_CALL vz_dict_struct_id(const vz_dict* dict, uint16_t index, uint16_t* struct_id) {
  if (dict == nullptr || struct_id == nullptr) return VZ_E_ARGUMENT;
  if (index >= dict->impl->GetStructNum()) return VZ_E_NOT_FOUND;
  *struct_id = dict->impl->GetStructID(index);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_count(const vz_dict* dict, uint16_t struct_id, uint16_t* count) {
  if (dict == nullptr || count == nullptr) return VZ_E_ARGUMENT;
  if (dict->impl->GetStructInfo(struct_id) == nullptr) return VZ_E_NOT_FOUND;
  *count = dict->impl->GetFieldNum(struct_id);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_id(const vz_dict* dict, uint16_t struct_id, uint16_t column,
                             uint16_t* field_id) {
  if (dict == nullptr || field_id == nullptr) return VZ_E_ARGUMENT;
  if (dict->impl->GetStructInfo(struct_id) == nullptr ||
      column >= dict->impl->GetFieldNum(struct_id))
    return VZ_E_NOT_FOUND;
  *field_id = dict->impl->GetFieldID(struct_id, column);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_info(const vz_dict* dict, uint16_t field_id, vz_field_info* info) {
  if (dict == nullptr || info == nullptr) return VZ_E_ARGUMENT;
  const tagFIELDINFO* record = dict->impl->GetFieldInfo(field_id);
  if (record == nullptr) return VZ_E_NOT_FOUND;
  info->field_id = record->wFieldID;
  info->type = record->byType;
  info->align = record->byAlign;
  info->width = record->wWidth;
  std::memcpy(info->desc, record->szDesc, sizeof info->desc);
  info->desc[sizeof info->desc - 1] = '\0';
  info->visible = record->byVisible;
  info->cache = record->byCache;
  std::memcpy(info->reserved, record->byReserved, sizeof info->reserved);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_record(const vz_dict* dict, uint16_t field_id,
                                 unsigned char record[VZ_FIELD_RECORD_SIZE]) {
  static_assert(sizeof(tagFIELDINFO) == VZ_FIELD_RECORD_SIZE, "the record of the image");
  if (dict == nullptr || record == nullptr) return VZ_E_ARGUMENT;
  const tagFIELDINFO* found = dict->impl->GetFieldInfo(field_id);
  if (found == nullptr) return VZ_E_NOT_FOUND;
  // The two 16-bit members in their image byte order, whatever the host's.
  const uint16_t number = found->wFieldID, width = found->wWidth;
  std::memcpy(record, found, VZ_FIELD_RECORD_SIZE);
  record[0] = static_cast<unsigned char>(number);
  record[1] = static_cast<unsigned char>(number >> 8);
  record[4] = static_cast<unsigned char>(width);
  record[5] = static_cast<unsigned char>(width >> 8);
  return VZ_OK;
}

// ---- the cache and the cookies ----

int VZ_CALL vz_cache_create(vz_cache** cache) {
  return Guarded([&] { return vz::CreatePlain(cache); });
}

void VZ_CALL vz_cache_free(vz_cache* cache) {
  delete cache;
}

int VZ_CALL vz_cache_set(vz_cache* cache, uint16_t field_id, const void* data, size_t length) {
  return Guarded([&] {
    // A null pointer is accepted as an empty value. The length limit comes before the cast to 16
    // bits, where 65,536 would become 0.
    if (cache == nullptr || length > vz::kMaxValue || (data == nullptr && length != 0))
      return VZ_E_ARGUMENT;
    size_t before = 0;
    // Asked before the change, because a number already cached needs no new entry: its refusal in
    // a full cache can then only be put down to memory.
    const bool had = cache->impl.ValueLength(field_id, &before);
    if (cache->impl.SetCacheItemAsBinary(field_id, static_cast<const unsigned char*>(data),
                                         static_cast<uint16_t>(length)) == 1)
      return VZ_OK;
    // Refused: a new number in a full cache, or no memory for the array or the value.
    return !had && cache->impl.Full() ? VZ_E_REFUSED : VZ_E_NOMEM;
  });
}

int VZ_CALL vz_cache_get(const vz_cache* cache, uint16_t field_id, void* out, size_t capacity,
                         size_t* length) {
  return Guarded([&] {
    if (cache == nullptr || vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    size_t n = 0;
    // The length is taken from the entry and not from the caller, so that a short buffer is
    // reported with the size needed before anything is written to it.
    if (!cache->impl.ValueLength(field_id, &n)) return VZ_E_NOT_FOUND;
    if (length) *length = n;
    if (n > capacity) return VZ_E_TOO_SMALL;
    uint16_t got = 0;
    if (cache->impl.GetCacheItemAsBinary(field_id, static_cast<uint16_t>(n),
                                         static_cast<unsigned char*>(out), &got) != 1)
      return VZ_E_INTERNAL;
    return VZ_OK;
  });
}

int VZ_CALL vz_cookies_create(vz_cookies** cookies) {
  return Guarded([&] { return vz::CreatePlain(cookies); });
}

void VZ_CALL vz_cookies_free(vz_cookies* cookies) {
  delete cookies;
}

int VZ_CALL vz_cookies_add(vz_cookies* cookies, uint16_t field_id, const char* value) {
  return Guarded([&] {
    if (cookies == nullptr || value == nullptr) return VZ_E_ARGUMENT;
    // AddCookies answers with a plain yes or no, so whatever made it refuse the pair ends as
    // VZ_E_REFUSED.
    return cookies->impl.AddCookies(field_id, value) == 1 ? VZ_OK : VZ_E_REFUSED;
  });
}

int VZ_CALL vz_cookies_text(const vz_cookies* cookies, char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (cookies == nullptr || vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    return vz::TextOut(cookies->impl.GetCookies(), cookies->impl.GetCookiesLength(), out, capacity,
                       length);
  });
}

// ---- the message: binding ----

int VZ_CALL vz_message_create(vz_dict* dict, vz_cache* cache, vz_message** message) {
  return Guarded([&] {
    // Checked here because the vz_message constructor reaches into dict. The cache may be null,
    // and the check of the message pointer itself is left to Create.
    if (dict == nullptr) return VZ_E_ARGUMENT;
    return vz::Create(message, dict, cache);
  });
}

void VZ_CALL vz_message_free(vz_message* message) {
  delete message;
}

int VZ_CALL vz_message_bind_write(vz_message* message, uint16_t struct_id, char* buffer,
                                  size_t size) {
  return Guarded([&] {
    if (message == nullptr || buffer == nullptr || size == 0 || size > UINT32_MAX)
      return VZ_E_ARGUMENT;
    vz::Message& m = *vz::Current(message);
    m.binding_ = vz::Binding::kNone;
    if (m.CreateStruct(struct_id, buffer, static_cast<uint32_t>(size)) != 0) return VZ_E_NOT_FOUND;
    m.InitBuffer();
    m.binding_ = vz::Binding::kWrite;
    return VZ_OK;
  });
}

int VZ_CALL vz_message_bind_read(vz_message* message, uint16_t struct_id, const char* buffer,
                                 size_t size) {
  return Guarded([&] {
    if (message == nullptr || buffer == nullptr || size == 0 || size > UINT32_MAX)
      return VZ_E_ARGUMENT;
    vz::Message& m = *vz::Current(message);
    m.binding_ = vz::Binding::kNone;
    // Bound for reading, the message never writes its buffer: every call that would is refused
    // by the binding check, so the caller's const bytes stay untouched.
    if (m.CreateStructToRead(struct_id, const_cast<char*>(buffer), static_cast<uint32_t>(size)) !=
        0)
      return VZ_E_NOT_FOUND;
    m.binding_ = vz::Binding::kRead;
    return VZ_OK;
  });
}

// ---- the message: writing ----

int VZ_CALL vz_message_add_text(vz_message* message, const char* text, unsigned flags) {
  return vz::OnWritable(message, [&](vz::Message* m) {
    if (text == nullptr || !vz::ValidFlags(flags, true)) return VZ_E_ARGUMENT;
    if (flags == VZ_ITEM_DIGITS) return vz::Result(m->AddItemValue4X(text, 1));
    if (flags == VZ_ITEM_PLAIN || flags == VZ_ITEM_CODED)
      return vz::Result(m->AddItemValue(text, flags == VZ_ITEM_CODED ? 1 : 0));
    // One coded stage alone: the text's length limit first, recorded as AddItemValue does.
    const size_t n = std::strlen(text);
    // AddItemBinaryValue takes a 16-bit length, so a text of 65,536 bytes would be cast to 0 and
    // stored as empty. Sending it to AddItemValue gets it refused there, with its code recorded.
    // The longest text let through is 65,534 bytes, one less than for vz_message_add_bytes.
    if (n >= vz::kMaxValue) return vz::Result(m->AddItemValue(text, 0));
    return vz::Result(m->AddItemBinaryValue(
        reinterpret_cast<const unsigned char*>(text), static_cast<uint16_t>(n),
        (flags & VZ_ITEM_ENCIPHER) ? 1 : 0, (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_add_bytes(vz_message* message, const void* data, size_t length,
                                 unsigned flags) {
  return vz::OnWritable(message, [&](vz::Message* m) {
    if ((data == nullptr && length != 0) || length > vz::kMaxValue || !vz::ValidFlags(flags, false))
      return VZ_E_ARGUMENT;
    // An empty value given as null is passed on as a pointer to one real byte with length 0, so
    // the C++ call gets a usable address.
    return vz::Result(m->AddItemBinaryValue(
        data != nullptr ? static_cast<const unsigned char*>(data) : vz::kNoBytes,
        static_cast<uint16_t>(length), (flags & VZ_ITEM_ENCIPHER) ? 1 : 0,
        (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_add_long(vz_message* message, int32_t value) {
  return vz::OnWritable(message,
                        [&](vz::Message* m) { return vz::Result(m->AddItemLongValue(value)); });
}

int VZ_CALL vz_message_add_flag(vz_message* message, uint8_t value) {
  return vz::OnWritable(message,
                        [&](vz::Message* m) { return vz::Result(m->AddItemFlagValue(value)); });
}

int VZ_CALL vz_message_add_line(vz_message* message) {
  return vz::OnWritable(message, [&](vz::Message* m) { return vz::Result(m->AddLine()); });
}

int VZ_CALL vz_message_set_text(vz_message* message, uint16_t field_id, const char* text,
                                unsigned flags) {
  return vz::OnWritable(message, [&](vz::Message* m) {
    if (text == nullptr || !vz::ValidFlags(flags, true)) return VZ_E_ARGUMENT;
    // The same choice between the three C++ calls as in vz_message_add_text, here for the item of
    // a given field instead of the next one; the two should be kept in step.
    if (flags == VZ_ITEM_DIGITS) return vz::Result(m->SetItemValue4X(field_id, text, 1));
    if (flags == VZ_ITEM_PLAIN || flags == VZ_ITEM_CODED)
      return vz::Result(m->SetItemValue(field_id, text, flags == VZ_ITEM_CODED ? 1 : 0));
    const size_t n = std::strlen(text);
    // A text too long for the 16-bit length takes the plain call, which refuses and records it,
    // before the cast below could shorten it.
    if (n >= vz::kMaxValue) return vz::Result(m->SetItemValue(field_id, text, 0));
    return vz::Result(m->SetItemBinaryValue(
        field_id, reinterpret_cast<const unsigned char*>(text), static_cast<uint16_t>(n),
        (flags & VZ_ITEM_ENCIPHER) ? 1 : 0, (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_set_bytes(vz_message* message, uint16_t field_id, const void* data,
                                 size_t length, unsigned flags) {
  return vz::OnWritable(message, [&](vz::Message* m) {
    if ((data == nullptr && length != 0) || length > vz::kMaxValue || !vz::ValidFlags(flags, false))
      return VZ_E_ARGUMENT;
    return vz::Result(m->SetItemBinaryValue(
        field_id, data != nullptr ? static_cast<const unsigned char*>(data) : vz::kNoBytes,
        static_cast<uint16_t>(length), (flags & VZ_ITEM_ENCIPHER) ? 1 : 0,
        (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_set_long(vz_message* message, uint16_t field_id, int32_t value) {
  return vz::OnWritable(
      message, [&](vz::Message* m) { return vz::Result(m->SetItemLongValue(field_id, value)); });
}

int VZ_CALL vz_message_set_flag(vz_message* message, uint16_t field_id, uint8_t value) {
  return vz::OnWritable(
      message, [&](vz::Message* m) { return vz::Result(m->SetItemFlagValue(field_id, value)); });
}

int VZ_CALL vz_message_set_return(vz_message* message, int32_t return_no, const char* text,
                                  int32_t total, const vz_cookies* cookies, const char* next_page) {
  return vz::OnWritable(message, [&](vz::Message* m) {
    // SetReturn2 only reads the cookie object.
    CQdCookies* pairs = cookies != nullptr ? const_cast<vz::Cookies*>(&cookies->impl) : nullptr;
    return vz::Result(m->SetReturn2(return_no, text, total, pairs, next_page));
  });
}

int VZ_CALL vz_message_used_length(const vz_message* message, size_t* length) {
  if (message == nullptr || length == nullptr) return VZ_E_ARGUMENT;
  // Taking the dictionary anew may end the binding; the message object is the library's own.
  const vz::Message* m = vz::Writable(const_cast<vz_message*>(message));
  if (m == nullptr) return VZ_E_STATE;
  *length = m->UsedLength();
  return VZ_OK;
}

// ---- the message: the return header ----

int VZ_CALL vz_message_return_no(vz_message* message, int32_t* return_no) {
  return vz::OnBound(message, [&](vz::Message* m) {
    if (return_no == nullptr) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return VZ_E_NOT_FOUND;
    const int status = vz::NumberReadable(*m, 0, 0, 0);
    if (status == VZ_OK) *return_no = m->GetReturnNo();
    return status;
  });
}

int VZ_CALL vz_message_return_text(vz_message* message, char* out, size_t capacity,
                                   size_t* length) {
  return vz::OnBound(message, [&](vz::Message* m) {
    if (vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return vz::NotFoundText(out, capacity);
    return vz::ReadHeaderText(*m, 1, out, capacity, length);
  });
}

int VZ_CALL vz_message_return_total(vz_message* message, int32_t* total) {
  return vz::OnBound(message, [&](vz::Message* m) {
    if (total == nullptr) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return VZ_E_NOT_FOUND;
    const int status = vz::NumberReadable(*m, 2, 0, 0);
    if (status == VZ_OK) *total = m->GetTotalReturn();
    return status;
  });
}

int VZ_CALL vz_message_return_cookies(vz_message* message, char* out, size_t capacity,
                                      size_t* length) {
  return vz::OnBound(message, [&](vz::Message* m) {
    if (vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return vz::NotFoundText(out, capacity);
    return vz::ReadHeaderText(*m, 3, out, capacity, length);
  });
}

int VZ_CALL vz_message_return_next_page(vz_message* message, char* out, size_t capacity,
                                        size_t* length) {
  return vz::OnBound(message, [&](vz::Message* m) {
    if (vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return vz::NotFoundText(out, capacity);
    return vz::ReadNextPage(*m, out, capacity, length);
  });
}

// ---- the message: lines and items ----

int VZ_CALL vz_message_line_count(vz_message* message, uint16_t* count) {
  return vz::OnBound(message, [&](vz::Message* m) {
    if (count == nullptr) return VZ_E_ARGUMENT;
    *count = m->GetLineCount();
    return VZ_OK;
  });
}

int VZ_CALL vz_message_move_to_line(vz_message* message, uint16_t line) {
  return vz::OnBound(
      message, [&](vz::Message* m) { return m->MoveToLine(line) == 1 ? VZ_OK : VZ_E_NOT_FOUND; });
}

int VZ_CALL vz_message_move_next(vz_message* message) {
  // VZ_E_NOT_FOUND also marks the ordinary end of the lines, so a loop over them can stop on it.
  return vz::OnBound(message,
                     [&](vz::Message* m) { return m->MoveNext() == 1 ? VZ_OK : VZ_E_NOT_FOUND; });
}

namespace vz {
namespace {

// Runs read on the bound message with the column of the field; the field's absence from the
// structure is VZ_E_NOT_FOUND.
template <class Read>
int ByField(vz_message* message, uint16_t fieldID, Read read) {
  Message* m = Bound(message);
  if (m == nullptr) return NotBound(message);
  uint16_t column = 0;
  if (!m->ColumnOfField(fieldID, &column)) return VZ_E_NOT_FOUND;
  return read(*m, column);
}

template <class Read>
int ByColumn(vz_message* message, uint16_t column, Read read) {
  Message* m = Bound(message);
  if (m == nullptr) return NotBound(message);
  return read(*m, column);
}

}  // namespace
}  // namespace vz

namespace {

// The item reads, one body each for text, bytes and numbers, shared by column and by field.
auto TextRead(unsigned flags, char* out, size_t capacity, size_t* length) {
  return [=](vz::Message& m, uint16_t column) {
    if (!vz::ValidFlags(flags, true) || vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    return vz::ReadText(m, column, flags, out, capacity, length);
  };
}

auto BytesRead(unsigned flags, void* out, size_t capacity, size_t* length) {
  // Flags are checked as for bytes, so the digit code is refused here, and the false passed to
  // ReadValue means that no terminator is added and the full capacity is usable.
  return [=](vz::Message& m, uint16_t column) {
    if (!vz::ValidFlags(flags, false) || vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    return vz::ReadValue(m, column, vz::kCurrentLine, 1, flags, static_cast<unsigned char*>(out),
                         capacity, false, length);
  };
}

auto LongRead(int32_t* value) {
  return [=](vz::Message& m, uint16_t column) {
    if (value == nullptr) return VZ_E_ARGUMENT;
    return vz::ReadLong(m, column, value);
  };
}

auto FlagRead(uint8_t* value) {
  return [=](vz::Message& m, uint16_t column) {
    if (value == nullptr) return VZ_E_ARGUMENT;
    return vz::ReadFlag(m, column, value);
  };
}

}  // namespace

int VZ_CALL vz_message_get_text(vz_message* message, uint16_t column, unsigned flags, char* out,
                                size_t capacity, size_t* length) {
  return Guarded(
      [&] { return vz::ByColumn(message, column, TextRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_text_by_field(vz_message* message, uint16_t field_id, unsigned flags,
                                         char* out, size_t capacity, size_t* length) {
  return Guarded(
      [&] { return vz::ByField(message, field_id, TextRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_bytes(vz_message* message, uint16_t column, unsigned flags, void* out,
                                 size_t capacity, size_t* length) {
  return Guarded(
      [&] { return vz::ByColumn(message, column, BytesRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_bytes_by_field(vz_message* message, uint16_t field_id, unsigned flags,
                                          void* out, size_t capacity, size_t* length) {
  return Guarded(
      [&] { return vz::ByField(message, field_id, BytesRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_long(vz_message* message, uint16_t column, int32_t* value) {
  return Guarded([&] { return vz::ByColumn(message, column, LongRead(value)); });
}

int VZ_CALL vz_message_get_long_by_field(vz_message* message, uint16_t field_id, int32_t* value) {
  return Guarded([&] { return vz::ByField(message, field_id, LongRead(value)); });
}

int VZ_CALL vz_message_get_flag(vz_message* message, uint16_t column, uint8_t* value) {
  return Guarded([&] { return vz::ByColumn(message, column, FlagRead(value)); });
}

int VZ_CALL vz_message_get_flag_by_field(vz_message* message, uint16_t field_id, uint8_t* value) {
  return Guarded([&] { return vz::ByField(message, field_id, FlagRead(value)); });
}

// ---- the message: errors and the cache ----

int VZ_CALL vz_message_last_error(const vz_message* message, uint32_t* fatal, uint32_t* common) {
  // No binding is asked for, so the codes can still be read after a failed bind. Reading does not
  // clear them.
  if (message == nullptr) return VZ_E_ARGUMENT;
  if (fatal) *fatal = message->impl.Fatal();
  if (common) *common = message->impl.Common();
  return VZ_OK;
}

int VZ_CALL vz_error_message(uint32_t code, char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (vz::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    const char* text = vz::FatalText(code);
    if (text == nullptr) return VZ_E_NOT_FOUND;
    return vz::TextOut(text, std::strlen(text), out, capacity, length);
  });
}

int VZ_CALL vz_message_take_cache_fields(vz_message* message) {
  return vz::OnBound(message, [&](vz::Message* m) {
    // Tested before the C++ call, so that a message without a cache is told apart from one whose
    // line has nothing to take.
    if (!m->hasCache) return VZ_E_STATE;
    return m->ExtractCacheField() == 1 ? VZ_OK : VZ_E_NOT_FOUND;
  });
}

int VZ_CALL vz_message_fill_cache_fields(vz_message* message) {
  return vz::OnWritable(message, [&](vz::Message* m) {
    if (!m->hasCache) return VZ_E_STATE;
    int filled = 0;
    // The result of the filling does not tell an error from a plain refusal, so Recorded watches
    // the two codes. A code set by this very call gives VZ_E_MESSAGE, and silence gives
    // VZ_E_NOT_FOUND.
    const bool recorded = m->Recorded([m] { return m->AutoFillCacheAndCookiesToReq(); }, &filled);
    if (filled == 1) return VZ_OK;
    return recorded ? VZ_E_MESSAGE : VZ_E_NOT_FOUND;
  });
}

int VZ_CALL vz_message_fill_cache_and_add_line(vz_message* message) {
  return Guarded([&] {
    const int filled = vz_message_fill_cache_fields(message);
    // With these two statuses nothing was tried, so no line is added either; this includes a
    // writable message without a cache.
    if (filled == VZ_E_ARGUMENT || filled == VZ_E_STATE) return filled;
    const int closed = vz_message_add_line(message);
    // After any other failure the line has still been added, and the first failure is the one
    // reported: filling with VZ_E_NOT_FOUND and a good line gives VZ_E_NOT_FOUND.
    return filled != VZ_OK ? filled : closed;
  });
}

// ---- the codecs ----

namespace {

// The one body of the codec entry points: the pointer and length checks, then convert.
// in may be NULL for length 0.
template <class In, class Out, class Convert>
int CodecEntry(const In* in, size_t length, size_t maxLength, Out* out, size_t capacity,
               size_t* outLength, Convert convert) {
  return Guarded([&] {
    // The length is checked against the limit of each codec before convert narrows it to 32 bits,
    // so the converters can cast without a test of their own.
    if ((in == nullptr && length != 0) || length > maxLength || vz::BadOut(out, capacity))
      return VZ_E_ARGUMENT;
    // The converters get a non-null source even for an empty input; length 0 keeps them from using
    // the byte behind it.
    const In* source = in != nullptr ? in : reinterpret_cast<const In*>(vz::kNoBytes);
    return convert(source, length, out, capacity, outLength);
  });
}

}  // namespace

int VZ_CALL vz_escape_encode(const void* data, size_t length, char* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(data, length, vz::kMaxCodecInput, out, capacity, out_length,
                    vz::EscapeEncodeTo);
}

int VZ_CALL vz_escape_decode(const char* text, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(text, length, vz::kMaxCodecInput, out, capacity, out_length,
                    vz::EscapeDecodeTo);
}

int VZ_CALL vz_base64_encode(const void* data, size_t length, char* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(data, length, vz::kMaxCodecInput, out, capacity, out_length,
                    vz::Base64EncodeTo);
}

int VZ_CALL vz_base64_decode(const char* text, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(text, length, vz::kMaxCodecInput, out, capacity, out_length,
                    vz::Base64DecodeTo);
}

int VZ_CALL vz_encipher_item(const void* value, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  // The limit is much lower than for the other codecs because the block made from the value must
  // itself stay within a 16-bit length.
  return CodecEntry(value, length, vz::kMaxEncipheredValue, out, capacity, out_length,
                    vz::EncipherTo);
}

int VZ_CALL vz_decipher_item(const void* block, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  // The limit here is just what the 32-bit cast can carry; whether the length suits a block is
  // left to the deciphering, which answers VZ_E_INVALID.
  return CodecEntry(block, length, UINT32_MAX, out, capacity, out_length, vz::DecipherTo);
}
