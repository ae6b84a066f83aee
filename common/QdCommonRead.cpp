// CQdCommon: binding for reading, the lines of a text, and the item reads.
//
// Every search stops at the first zero byte and at bufferLen: a received message need not be
// zero-terminated within the length it was bound with. No read writes the buffer.
#include <algorithm>
#include <cstring>

#include "codec/Decimal.h"
#include "codec/Escape.h"
#include "codec/EscapeShort.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"
#include "common/DictSync.h"
#include "common/ItemScan.h"
#include "common/QdCommon.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"

using vz::Base64DecodeItemValue;
using vz::DecipherItemValue;
using vz::EscapeDecode;
using vz::ItemEnd;
using vz::kFirstBytes;
using vz::kItemNotFound;
using vz::kShortEscape;
using vz::LineStop;
using vz::ParseDecimal;
using vz::ParseDecimalN;
using vz::Scratch;
using vz::SkipItems;
using vz::UnescapePlain16;
using vz::UnescapeShort;

// The read every item read ends in is compiled with the search and the decode of short items
// inside it: one call per read instead of a chain of them. What runs once per record stays
// out of the lookups that run per item.
#if defined(__GNUC__)
#define VZ_READ_FLAT __attribute__((flatten))
#define VZ_READ_COLD __attribute__((noinline, cold))
#else
#define VZ_READ_FLAT
#define VZ_READ_COLD
#endif

namespace {

constexpr uint32_t kNoLine = 0xFFFFFFFF;

#if VZ_WIN32_VECTOR_ASM
// The short read's vector steps in assembly there (codec/EscapeShort.h says why).
constexpr vz::Bytes16 kBars = vz::Splat16('|');
constexpr vz::Bytes16 kMarks = vz::Splat16(vz::kEscapeMark);
constexpr vz::Bytes16 kReturns = vz::Splat16('\r');
#endif

// output[0, capacity) = 0. Outputs of 16 to 64 bytes, the usual room for a code, a name or a
// number, get four overlapping stores instead of the call.
inline void ZeroFill(unsigned char* output, uint32_t capacity) {
#if VZ_VECTOR_SSE2
  if (capacity >= 16 && capacity <= 64) {
    const __m128i zero = _mm_setzero_si128();
    const uint32_t half = capacity > 32 ? capacity - 32 : 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + half), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + (capacity > 32 ? 16 : 0)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + capacity - 16), zero);
    return;
  }
#endif
  std::memset(output, 0, capacity);
}

// Offset just after the first line separator at or after from, within text[0, limit) and
// before its first zero byte; kNoLine when there is none.
VZ_READ_COLD uint32_t SearchNextLine(const char* text, uint32_t limit, uint32_t from) {
  for (uint32_t p = from; p < limit; ++p) {
    p = LineStop(text, p, limit);
    if (p == limit || text[p] == '\0') break;
    if (p + 1 < limit && text[p + 1] == '\n') return p + 2;
  }
  return kNoLine;
}

// The same, with the usual case of a reader going down the rows first: from the end of a line's
// last item, its "|" or the separator itself.
inline uint32_t NextLine(const char* text, uint32_t limit, uint32_t from) {
  uint32_t p = from;
  if (p < limit && text[p] == '|') ++p;
  if (p < limit && limit - p >= 2 && text[p] == '\r' && text[p + 1] == '\n') return p + 2;
  return SearchNextLine(text, limit, from);
}

// output[0, capacity) = 0, then the item's n characters at its start, from one 16-byte load
// (the caller has made sure that 16 bytes of text follow the item's start within the search
// limit). REQUIRES: n < 16 <= capacity.
inline void CopyShortItem(const char* item, uint32_t n, unsigned char* output, uint32_t capacity) {
#if VZ_WIN32_VECTOR_ASM
  if (capacity <= 64) {
    // The zero fill of ZeroFill and the masked store below, in one piece.
    const uint32_t half = capacity > 32 ? capacity - 32 : 0;
    const uint32_t second = capacity > 32 ? 16 : 0;
    __asm__(
        "pxor %%xmm0, %%xmm0\n\t"
        "movdqu %%xmm0, (%[out],%[half])\n\t"
        "movdqu %%xmm0, (%[out],%[second])\n\t"
        "movdqu %%xmm0, -16(%[out],%[capacity])\n\t"
        "movdqu (%[keep]), %%xmm1\n\t"
        "movdqu (%[item]), %%xmm0\n\t"
        "pand %%xmm1, %%xmm0\n\t"
        "movdqu %%xmm0, (%[out])"
        : "+m"(*reinterpret_cast<unsigned char(*)[64]>(output))
        : [out] "r"(output), [half] "r"(half), [second] "r"(second), [capacity] "r"(capacity),
          [keep] "r"(kFirstBytes + 16 - n), [item] "r"(item),
          "m"(*reinterpret_cast<const char(*)[16]>(item)),
          "m"(*reinterpret_cast<const unsigned char(*)[32]>(kFirstBytes))
        : "xmm0", "xmm1");
    return;
  }
  std::memset(output, 0, capacity);
  std::memcpy(output, item, n);
#else
  ZeroFill(output, capacity);
#if VZ_VECTOR_SSE2
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes + 16 - n));
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(item));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output), _mm_and_si128(x, keep));
#else
  std::memcpy(output, item, n);
#endif
#endif
}

}  // namespace

// ---- the short way: the item after the cursor's -------------------------------------------

inline bool CQdCommon::ShortFollowing(uint32_t column, uint32_t lineOffset, uint32_t* start,
                                      uint32_t* length, bool dictSeen) {
  State& s = state_;
  const uint32_t line = lineOffset == kCurrentLine ? linePos : lineOffset;
  if (column != s.followingColumn || line != s.cursorLine) return false;
  // The following column was remembered while the mapping left the columns alone; a change of
  // the dictionary since may have mapped them: the general read looks.
  if (!dictSeen && !ShortWaysHold()) return false;
  const uint32_t p = s.cursorEnd + 1;
  const uint32_t limit = m_dwSearchLimit;
  if (p > limit || limit - p < 16) return false;
  const char* text = binding.buffer;
  uint32_t n = 0;
#if VZ_WIN32_VECTOR_ASM
  unsigned bars = 0, others = 0;
  __asm__(
      "movdqu (%[at]), %%xmm0\n\t"
      "movdqa %%xmm0, %%xmm1\n\t"
      "pcmpeqb %[bar], %%xmm1\n\t"
      "pmovmskb %%xmm1, %[bars]\n\t"
      "movdqa %%xmm0, %%xmm1\n\t"
      "pcmpeqb %[mark], %%xmm1\n\t"
      "movdqa %%xmm0, %%xmm2\n\t"
      "pcmpeqb %[ret], %%xmm2\n\t"
      "por %%xmm2, %%xmm1\n\t"
      "pxor %%xmm2, %%xmm2\n\t"
      "pcmpeqb %%xmm2, %%xmm0\n\t"
      "por %%xmm1, %%xmm0\n\t"
      "pmovmskb %%xmm0, %[others]"
      : [bars] "=&r"(bars), [others] "=r"(others)
      : [at] "r"(text + p), "m"(*reinterpret_cast<const char(*)[16]>(text + p)), [bar] "m"(kBars),
        [mark] "m"(kMarks), [ret] "m"(kReturns)
      : "xmm0", "xmm1", "xmm2");
  if (bars == 0 || (others & ((bars & (0u - bars)) - 1)) != 0) return false;
  n = static_cast<uint32_t>(__builtin_ctz(bars));
#elif VZ_VECTOR_SSE2
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
  const unsigned bars =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('|'))));
  const unsigned others = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(vz::kEscapeMark)),
                                                  _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))),
                                     _mm_cmpeq_epi8(x, _mm_setzero_si128()))));
  // The first "|" must come before any backslash, carriage return or zero byte.
  if (bars == 0 || (others & ((bars & (0u - bars)) - 1)) != 0) return false;
  n = static_cast<uint32_t>(__builtin_ctz(bars));
#else
  for (;; ++n) {
    if (n == 16) return false;
    const char c = text[p + n];
    if (c == '|') break;
    if (c == vz::kEscapeMark || c == '\r' || c == '\0') return false;
  }
#endif
  s.cursorColumn = column;
  s.followingColumn = column + 1;
  s.cursorStart = p;
  s.cursorEnd = p + n;
  *start = p;
  *length = n;
  return true;
}

// ---- the searches of an item ---------------------------------------------------------------
// Here, beside the reads that call them on every item, so that they are compiled into them.

VZ_READ_COLD bool CQdCommon::FieldsDistinct() {
  if (state_.fieldsDistinct < 0) {
    const tagQDSTRUCT_INFO* info = binding.structInfo;
    const uint16_t* ids = info->pwFieldID;
    const uint32_t n = info->wFieldNum;
    // Sorted in scratch of its own; a list too long for the inline room is left to the plain
    // search rather than take heap memory on a read.
    bool distinct = false;
    if (n * sizeof(uint16_t) <= Scratch::kInlineSize) {
      Scratch room;
      uint16_t* sorted = reinterpret_cast<uint16_t*>(room.Reserve(n * sizeof(uint16_t)));
      std::copy(ids, ids + n, sorted);
      std::sort(sorted, sorted + n);
      distinct = std::adjacent_find(sorted, sorted + n) == sorted + n;
    }
    state_.fieldsDistinct = distinct ? 1 : 0;
  }
  return state_.fieldsDistinct == 1;
}

int32_t CQdCommon::SearchFieldList(uint16_t fieldID) {
  SyncWithDict();
  const tagQDSTRUCT_INFO* info = binding.structInfo;
  if (!info || !info->pwFieldID) return kNoField;
  const uint16_t* ids = info->pwFieldID;
  const uint32_t n = info->wFieldNum;
  const int8_t distinct = state_.fieldsDistinct;
  if (n > 1 && (distinct == 1 || (distinct < 0 && FieldsDistinct())) && ShortWaysHold()) {
    // Each number stands once, so the place found is its first: the search starts after the
    // last one found, where the first step of FindColumnOfField looks.
    uint32_t k = state_.fieldHint;
    for (uint32_t i = 0; i < n; ++i) {
      if (++k >= n) k = 0;
      if (ids[k] == fieldID) {
        state_.fieldHint = static_cast<uint16_t>(k);
        return static_cast<int32_t>(k);
      }
    }
    return kNoField;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (ids[i] == fieldID) return static_cast<int32_t>(i);
  }
  return kNoField;
}

int CQdCommon::FindFieldByIndex(uint16_t column, uint32_t* start, uint32_t* end,
                                uint32_t lineOffset, int mapping) {
  if (!start || !end) return 0;
  SyncWithDict();
  State& s = state_;
  if (mapping && dict && (s.mapsNothing != 1 || !ShortWaysHold())) {
    // Every dictionary object is a CQdDict2: CQdDict's constructor is protected.
    const CQdDict2* mapper = static_cast<CQdDict2*>(dict);
    if (s.mapsNothing < 0) s.mapsNothing = mapper->MapsStruct(binding.structID) ? 0 : 1;
    if (s.mapsNothing != 1 || !ShortWaysHold()) {
      if (!mapper->MappingFieldIndex(binding.structID, column)) return 0;
    }
  }
  const char* text = binding.buffer;
  const uint32_t line = lineOffset == kCurrentLine ? linePos : lineOffset;
  const uint32_t limit = m_dwSearchLimit;
  if (!text || line > limit) return 0;
  // Skip column items; the count stops at the line's end (a carriage return) and at the end of
  // the text, the zero byte or the search limit, whichever comes first. A later column of the
  // line that the cursor stands in is counted from the cursor's item on: the same count.
  uint32_t p = 0;
  if (s.cursorLine == line && column >= s.cursorColumn && ShortWaysHold()) {
    if (column == s.cursorColumn) {
      *start = s.cursorStart;
      *end = s.cursorEnd;
      return 1;
    }
    const uint32_t e = s.cursorEnd;
    if (e >= limit || text[e] != '|') return 0;
    // The next column, the usual step, starts just after the cursor's "|": no count to make.
    p = column == s.cursorColumn + 1u ? e + 1
                                      : SkipItems(text, e + 1, limit, column - s.cursorColumn - 1u);
  } else {
    p = SkipItems(text, line, limit, column);
  }
  if (p == kItemNotFound) return 0;
  const uint32_t q = ItemEnd(text, p, limit);
  // A carriage return before the item's "|": the line has no item at this column.
  if (q < limit && text[q] == '\r') return 0;
  *start = p;
  *end = q;
  PlaceCursor(line, column, p, q);
  return 1;
}

long CQdCommon::CreateStructToRead(uint16_t structID, char* buffer, uint32_t length) {
  if (CreateStruct(structID, buffer, length) == -1) return -1;
  if (cache) ExtractCookiesField();
  MoveToLine(1);
  return 0;
}

uint16_t CQdCommon::GetLineCount() {
  const char* text = binding.buffer;
  if (!text) return 0;
  uint32_t lines = 0;
  uint32_t p = 0;
  for (uint32_t next; (next = NextLine(text, bufferLen, p)) != kNoLine; p = next) ++lines;
  if (TextEnd(p) > p) ++lines;  // characters after the last separator (or a text without one)
  if (lines == 0) return 0;
  // A 16-bit count cannot say more: an answer of more rows reads as 65,535, never as its count
  // cut to 16 bits (65,536 rows would read as none). MoveNext walks the rest.
  return lines - 1 > 0xFFFFu ? uint16_t(0xFFFF) : static_cast<uint16_t>(lines - 1);
}

uint32_t CQdCommon::GetLineOffset(uint16_t line) {
  if (line == 0) return 0;
  const char* text = binding.buffer;
  if (!text) return kNoLine;
  uint32_t p = 0;
  for (uint32_t k = 0; k < line; ++k) {
    p = NextLine(text, bufferLen, p);
    if (p == kNoLine) return kNoLine;
  }
  return p;
}

char* CQdCommon::GetLineAddress(uint16_t line) {
  const uint32_t offset = GetLineOffset(line);
  return offset == kNoLine || !binding.buffer ? nullptr : binding.buffer + offset;
}

int CQdCommon::MoveToLine(uint16_t line) {
  ForgetCursor();
  if (line == 0) {
    linePos = 0;
    return 1;
  }
  const char* text = binding.buffer;
  if (!text) return 0;
  uint32_t p = 0;
  for (uint32_t k = 0; k < line; ++k) {
    p = NextLine(text, bufferLen, p);
    if (p == kNoLine) return 0;
    linePos = p;
  }
  FollowLineStart();
  return 1;
}

int CQdCommon::MoveNext() {
  if (!binding.buffer) {
    ForgetCursor();
    return 0;
  }
  // The items up to the cursor's hold no carriage return and no zero byte: the separator
  // search may start at the cursor's item's end.
  const State& s = state_;
  const bool onLine = s.cursorColumn != State::kNoColumn && s.cursorLine == linePos;
  const uint32_t from = onLine && ShortWaysHold() ? s.cursorEnd : linePos;
  ForgetCursor();
  const uint32_t next = NextLine(binding.buffer, bufferLen, from);
  if (next == kNoLine) return 0;
  linePos = next;
  FollowLineStart();
  return 1;
}

char* CQdCommon::GetContentAddress() {
  const uint32_t offset = GetLineOffset(1);
  return offset == kNoLine || !binding.buffer ? nullptr : binding.buffer + offset;
}

uint32_t CQdCommon::GetContentLen() {
  const uint32_t offset = GetLineOffset(1);
  if (offset == kNoLine || offset > bufferLen) return 0;
  return bufferLen - offset;
}

VZ_READ_FLAT int CQdCommon::GetItemBinaryValueWithMapper(uint16_t column, uint16_t capacity,
                                                         unsigned char* output, uint16_t* length,
                                                         int encipher, int base64,
                                                         uint32_t lineOffset, int mapping) {
  if (capacity == 0 || !output || !length) return 0;
  ZeroFill(output, capacity);
  uint32_t start = 0, end = 0;
  if (!FindFieldByIndex(column, &start, &end, lineOffset, mapping)) return 0;
  const char* item = binding.buffer + start;
  const uint32_t itemLen = end - start;
  if (itemLen > 0x7FFFFFFF) return 0;

  // The stages of writing undone in reverse: the escape code, the Base64 text, the enciphered
  // block. An escaped item is never shorter than its value, so a plain item that fits the
  // output is decoded straight into it. A refusal there leaves the bytes decoded before it
  // (never more than itemLen), and the output must read as empty.
  if (!encipher && !base64 && itemLen <= capacity) {
    // An item of up to 16 characters without a backslash is its value, stored into the
    // zero-filled output (from one load of the 16 characters at its start, all within the
    // search limit).
    if (itemLen <= 16 && capacity >= 16 && m_dwSearchLimit - start >= 16 &&
        UnescapePlain16(item, itemLen, output)) {
      *length = static_cast<uint16_t>(itemLen);
      return 1;
    }
    const int n = itemLen <= kShortEscape
                      ? UnescapeShort(item, itemLen, output)
                      : EscapeDecode(item, static_cast<int32_t>(itemLen), output, capacity);
    if (n < 0) {
      std::memset(output, 0, itemLen);
      return 0;
    }
    *length = static_cast<uint16_t>(n);
    return 1;
  }
  Scratch unescaped, decoded, plain;
  unsigned char* bytes = unescaped.Reserve(itemLen);
  if (!bytes) return 0;
  const int unescapedLen =
      itemLen <= kShortEscape
          ? UnescapeShort(item, itemLen, bytes)
          : EscapeDecode(item, static_cast<int32_t>(itemLen), bytes, static_cast<int32_t>(itemLen));
  if (unescapedLen < 0) return 0;
  const unsigned char* value = bytes;
  uint32_t n = static_cast<uint32_t>(unescapedLen);
  // The stages' codes name the failure; reading records none and only refuses the item.
  if (base64 && n != 0 && Base64DecodeItemValue(value, n, decoded, &value, &n) != 0) return 0;
  if (encipher && DecipherItemValue(value, n, plain, &value, &n) != 0) return 0;

  const uint16_t copied = n < capacity ? static_cast<uint16_t>(n) : capacity;
  if (copied) std::memcpy(output, value, copied);
  *length = copied;
  return 1;
}

// The reads below try the short way first: a plain read of the column after the one read last
// on the same line (or of the next field) whose item is short and holds nothing to undo, where
// the rule at ShortWaysHold (common/DictSync.h) allows. What it leaves is what the general read
// leaves: the same output bytes, length, cursor and field hint.

int CQdCommon::GetItemBinaryValue(uint16_t column, uint16_t capacity, unsigned char* output,
                                  uint16_t* length, int encipher, int base64, uint32_t lineOffset) {
  uint32_t start = 0, n = 0;
  if (!encipher && !base64 && capacity >= 16 && output && length &&
      ShortFollowing(column, lineOffset, &start, &n)) {
    CopyShortItem(binding.buffer + start, n, output, capacity);
    *length = static_cast<uint16_t>(n);
    return 1;
  }
  return GetItemBinaryValueWithMapper(column, capacity, output, length, encipher, base64,
                                      lineOffset, 1);
}

int CQdCommon::GetItemBinaryValueFromID(uint16_t fieldID, uint16_t capacity, unsigned char* output,
                                        uint16_t* length, int encipher, int base64,
                                        uint32_t lineOffset) {
  return FindColumnOfField(fieldID, [=](int32_t column) VZ_COLUMN_USE {
    if (column == kNoField) return 0;
    return GetItemBinaryValue(static_cast<uint16_t>(column), capacity, output, length, encipher,
                              base64, lineOffset);
  });
}

char* CQdCommon::GetItemValueWithMapper(uint16_t column, char* output, uint16_t size, int coded,
                                        uint32_t lineOffset, int mapping) {
  if (!output || size == 0) return nullptr;
  output[0] = '\0';
  uint16_t n = 0;
  if (!GetItemBinaryValueWithMapper(column, static_cast<uint16_t>(size - 1),
                                    reinterpret_cast<unsigned char*>(output), &n, coded, coded,
                                    lineOffset, mapping)) {
    return nullptr;
  }
  output[n] = '\0';
  return output;
}

// The short way of a text read, when it applies: the byte at size - 1 is left as the general
// read leaves it, written only when the value fills the output.
inline bool CQdCommon::ShortText(uint16_t column, char* output, uint16_t size, int coded,
                                 uint32_t lineOffset, bool dictSeen) {
  uint32_t start = 0, n = 0;
  if (coded || size <= 16 || !ShortFollowing(column, lineOffset, &start, &n, dictSeen))
    return false;
  CopyShortItem(binding.buffer + start, n, reinterpret_cast<unsigned char*>(output), size - 1u);
  return true;
}

char* CQdCommon::GetItemValue(uint16_t column, char* output, uint16_t size, int coded,
                              uint32_t lineOffset) {
  if (output && ShortText(column, output, size, coded, lineOffset)) return output;
  return GetItemValueWithMapper(column, output, size, coded, lineOffset, 1);
}

char* CQdCommon::GetItemValueFromID(uint16_t fieldID, char* output, uint16_t size, int coded,
                                    uint32_t lineOffset) {
  if (!output || size == 0) return nullptr;
  return FindColumnOfField(fieldID, [=](int32_t found) VZ_COLUMN_USE -> char* {
    if (found == kNoField) {
      output[0] = '\0';
      return nullptr;
    }
    const uint16_t column = static_cast<uint16_t>(found);
    // The short way here as well, without the call to the read by column.
    if (ShortText(column, output, size, coded, lineOffset, true)) return output;
    return GetItemValueWithMapper(column, output, size, coded, lineOffset, 1);
  });
}

// A number read takes the item's text as its value on the short way (plain, short, nothing
// escaped), without the 260-byte text it otherwise reads the item into: the same number.
inline bool CQdCommon::ReadNumber(uint16_t column, uint32_t lineOffset, int64_t* value,
                                  bool dictSeen) {
  uint32_t start = 0, n = 0;
  if (ShortFollowing(column, lineOffset, &start, &n, dictSeen)) {
    *value = ParseDecimalN(binding.buffer + start, n);
    return true;
  }
  char number[260];  // the read zero-fills what it uses
  if (!GetItemValueWithMapper(column, number, sizeof number, 0, lineOffset, 1)) return false;
  *value = ParseDecimal(number);
  return true;
}

inline bool CQdCommon::ReadNumberFromID(uint16_t fieldID, uint32_t lineOffset, int64_t* value) {
  return FindColumnOfField(fieldID, [=](int32_t column) VZ_COLUMN_USE {
    return column != kNoField && ReadNumber(static_cast<uint16_t>(column), lineOffset, value, true);
  });
}

uint8_t CQdCommon::GetItemFlagValue(uint16_t column, uint32_t lineOffset) {
  int64_t v = 0;
  if (!ReadNumber(column, lineOffset, &v)) return 255;
  return static_cast<uint8_t>(static_cast<uint64_t>(v));
}

uint8_t CQdCommon::GetItemFlagValueFromID(uint16_t fieldID, uint32_t lineOffset) {
  int64_t v = 0;
  if (!ReadNumberFromID(fieldID, lineOffset, &v)) return 255;
  return static_cast<uint8_t>(static_cast<uint64_t>(v));
}

int32_t CQdCommon::GetItemLongValue(uint16_t column, uint32_t lineOffset) {
  int64_t v = 0;
  if (!ReadNumber(column, lineOffset, &v)) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int32_t CQdCommon::GetItemLongValueFromID(uint16_t fieldID, uint32_t lineOffset) {
  int64_t v = 0;
  if (!ReadNumberFromID(fieldID, lineOffset, &v)) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}
