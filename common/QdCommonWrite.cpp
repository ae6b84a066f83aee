// CQdCommon: appending items and lines, and setting items by field number.
//
// Every size test is made in 64 bits, written as "the text after the write + 1 >= bufferLen",
// so that an unbound message (bufferLen 0) refuses instead of wrapping bufferLen - 1 round into
// a write through a null buffer. Every test is made before the first byte is written: a refused
// write leaves the buffer exactly as it was.
#include <cstring>

#include "codec/Decimal.h"
#include "codec/Escape.h"
#include "codec/EscapeShort.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"
#include "common/DictSync.h"
#include "common/MessageErrors.h"
#include "common/QdCommon.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"
#include "lib/Library.h"

using vz::Base64EncodeItemValue;
using vz::CopyPlainShort;
using vz::DecimalDigits;
using vz::EncipherItemValue;
using vz::EscapedLength;
using vz::EscapeEncode;
using vz::EscapeShort;
using vz::FormatDecimal;
using vz::FormatDecimalByteInline;
using vz::FormatDecimalInline;
using vz::FormatDecimalUnsigned;
using vz::FormatDecimalUnsignedInline;
using vz::g_LineSeparatorLength;
using vz::kDecimalTextSize;
using vz::kQdErrBufferOverflow;
using vz::kQdErrEscape;
using vz::kQdErrNoField;
using vz::kQdErrNoItem;
using vz::kQdErrNoScratch;
using vz::kQdErrTooLong;
using vz::kShortEscape;
using vz::PlainShort;
using vz::PutDecimalDigitsBefore;
using vz::Scratch;
using vz::TextLength;

// The shortcuts of the common case are compiled into the calls that take them.
#if defined(__GNUC__)
#define VZ_WRITE_INLINE __attribute__((always_inline)) inline
#else
#define VZ_WRITE_INLINE inline
#endif

namespace {

// A short value held across the move of the text in a set. On x86-64 in words, which stay in the
// registers that the call keeps, where vector registers would be stored and loaded around it;
// on 32-bit x86 in vectors, where the words would take twice their registers.
#if defined(__x86_64__) || defined(_M_X64)
using HeldPlainShort = vz::PlainShortWords;
#else
using HeldPlainShort = PlainShort;
#endif

// The coded stages of writing, in their order: the enciphered block (encipher), then its Base64
// text (base64; skipped for an empty value). The escape code, which every value gets, follows
// at the caller. On success *value and *length designate the coded form, which lies in block
// or text (or is the input itself when neither flag is set), and 0 is returned; otherwise the
// fatal code to record.
uint32_t ApplyCodedStages(const unsigned char** value, uint32_t* length, int encipher, int base64,
                          Scratch& block, Scratch& text) {
  if (encipher) {
    const uint32_t code = EncipherItemValue(*value, *length, block, value, length);
    if (code) return code;
  }
  if (base64 && *length != 0) {
    const uint32_t code = Base64EncodeItemValue(*value, *length, text, value, length);
    if (code) return code;
  }
  return 0;
}

// used + more < room, exactly (more is far below 2^32 - 1): a 64-bit sum where registers hold
// 64 bits; elsewhere two 32-bit tests, since a 64-bit sum there takes a pair of registers, and
// its spill a stack realigned to 8 bytes on 32-bit Windows.
inline bool FitsBelow(uint32_t used, uint32_t more, uint32_t room) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
  return uint64_t(used) + more < room;
#else
  return used < room && more < room - used;
#endif
}

// Room that EscapeEncode may use at dst: the bytes left in the buffer, capped to its int32 size
// argument (an escaped value is always far shorter).
int32_t EscapeRoom(uint64_t left) {
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(left);
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline uint32_t Load32(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline void Store64(char* p, uint64_t w) {
  std::memcpy(p, &w, sizeof w);
}
inline void Store32(char* p, uint32_t w) {
  std::memcpy(p, &w, sizeof w);
}

// Moves text[from, from + n) to text[to, to + n), which may overlap, as memmove does: runs of up
// to 32 bytes (the rest of a short line) in registers, read whole before the first store.
VZ_WRITE_INLINE void MoveText(char* text, uint32_t to, uint32_t from, uint32_t n) {
  const unsigned char* src = reinterpret_cast<const unsigned char*>(text + from);
  char* dst = text + to;
  if (n >= 8 && n <= 32) {
    const uint64_t a = Load64(src), d = Load64(src + n - 8);
    if (n > 16) {
      const uint64_t b = Load64(src + 8), c = Load64(src + n - 16);
      Store64(dst + 8, b);
      Store64(dst + n - 16, c);
    }
    Store64(dst, a);
    Store64(dst + n - 8, d);
  } else if (n >= 4 && n < 8) {
    const uint32_t a = Load32(src), b = Load32(src + n - 4);
    Store32(dst, a);
    Store32(dst + n - 4, b);
  } else if (n > 0 && n < 4) {
    const char a = static_cast<char>(src[0]), b = static_cast<char>(src[n >> 1]),
               c = static_cast<char>(src[n - 1]);
    dst[0] = a;
    dst[n >> 1] = b;
    dst[n - 1] = c;
  } else if (n > 32) {
    std::memmove(dst, src, n);
  }
}

}  // namespace

// The write-side shortcuts below take the common case, a short value with nothing to escape
// (codes, prices, flags, numbers) in a buffer with room to spare, in straight-line code, as the
// rule of every short way says (common/DictSync.h): the appends where their room test against
// State::shortRoom passes, the set where ShortWaysHold does. Any other case takes the general
// steps, which give the same bytes, results and error codes.

int CQdCommon::AddItemValue(const char* text, int coded) {
  if (lastFatalError) return 0;
  const size_t n = text ? TextLength(text) : 0;
  if (n >= 0xFFFF) return RecordFatal(kQdErrTooLong);
  const unsigned char* value = reinterpret_cast<const unsigned char*>(text ? text : "");
  // AddItemBinaryValue without flags, whose other checks a text passes.
  if (!coded) return AppendItem(value, static_cast<uint32_t>(n));
  return AddItemBinaryValue(value, static_cast<uint16_t>(n), coded, coded);
}

VZ_WRITE_INLINE bool CQdCommon::NumberFits() const {
  // The longest number, its "|", the terminating zero byte and the spare byte.
  return !lastFatalError && FitsBelow(textLen, kDecimalTextSize + 1, state_.shortRoom);
}

VZ_WRITE_INLINE int CQdCommon::EndAppendedItem(char* at, uint32_t e, uint32_t length) {
  // TerminateText with the item's place and the new length taken before the value's bytes were
  // stored (which, through a char pointer, would make the members be read again).
  at[e] = '|';
  at[e + 1] = '\0';
  textLen = length;
  TextEndsAt(length);
  return 1;
}

int CQdCommon::AddItemFlagValue(uint8_t value) {
  if (NumberFits()) {
    // Digits need no escaping: formatted in place, their zero byte then replaced by the "|".
    ForgetCursor();
    const uint32_t used = textLen;
    char* at = binding.buffer + used;
    const uint32_t n = static_cast<uint32_t>(FormatDecimalByteInline(value, at));
    return EndAppendedItem(at, n, used + n + 1);
  }
  char number[kDecimalTextSize];
  const int n = FormatDecimalUnsigned(value, number);
  return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(number),
                            static_cast<uint16_t>(n), 0, 0);
}

int CQdCommon::AddItemLongValue(int32_t value) {
  if (NumberFits()) {
    // The item is closed first and its digits then written in front of its "|", so that
    // nothing of the append is kept across the digits' loop (where registers are few, on
    // 32-bit x86, it would be kept in stack slots).
    ForgetCursor();
    const uint32_t used = textLen;
    char* at = binding.buffer + used;
    const auto put = [&](uint32_t magnitude, bool negative) {
      const uint32_t n = (negative ? 1u : 0u) + static_cast<uint32_t>(DecimalDigits(magnitude));
      EndAppendedItem(at, n, used + n + 1);
      if (negative) at[0] = '-';
      PutDecimalDigitsBefore(magnitude, at + n);
      return 1;
    };
    // The magnitude in unsigned arithmetic: -INT32_MIN does not fit an int32_t.
    return value >= 0 ? put(static_cast<uint32_t>(value), false)
                      : put(0u - static_cast<uint32_t>(value), true);
  }
  char number[kDecimalTextSize];
  const int n = FormatDecimal(value, number);
  return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(number),
                            static_cast<uint16_t>(n), 0, 0);
}

int CQdCommon::AddItemBinaryValue(const unsigned char* data, uint16_t length, int encipher,
                                  int base64) {
  if (lastFatalError) return 0;
  if (!data && length) return 0;
  const unsigned char* value = data ? data : reinterpret_cast<const unsigned char*>("");
  if (!encipher && !base64) return AppendItem(value, length);
  uint32_t n = length;
  Scratch block, text;
  const uint32_t code = ApplyCodedStages(&value, &n, encipher, base64, block, text);
  if (code) return RecordFatal(code);
  return AppendItem(value, n);
}

VZ_WRITE_INLINE int CQdCommon::AppendItem(const unsigned char* value, uint32_t n) {
  ForgetCursor();
  const uint32_t used = textLen;
  if (FitsBelow(used, n + 2, state_.shortRoom)) {
    // A value with nothing to escape is accepted exactly when it, its "|", the zero byte and the
    // spare byte fit. It is read whole before the first store, so a value that lies in the
    // bytes being written reads as it did byte by byte only when it starts at or after them.
    char* at = binding.buffer + used;
    const uintptr_t behind = reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(value);
    if ((behind == 0 || behind >= n) && CopyPlainShort(value, n, at)) {
      return EndAppendedItem(at, n, used + n + 1);
    }
  }
  return AppendEscaped(value, n);
}

int CQdCommon::AppendEscaped(const unsigned char* value, uint32_t n) {
  if (uint64_t(textLen) + 1 >= bufferLen) return RecordFatal(kQdErrBufferOverflow);
  const uint64_t left = uint64_t(bufferLen) - textLen;
  char* at = binding.buffer + textLen;
  uint64_t e = 0;
  if (uint64_t(textLen) + 2 * uint64_t(n) + 2 < bufferLen) {
    // Even the longest escaped form (2n) leaves room for its "|", the terminating zero byte
    // and the spare byte, so none of the checks below can refuse: one pass straight into the
    // buffer (EscapeEncode writes nothing past its terminator). Short values, codes, prices
    // and flags, are escaped here byte by byte, without the call.
    if (n <= kShortEscape) {
      e = EscapeShort(value, n, at);
    } else {
      const int written = EscapeEncode(value, n, at, EscapeRoom(left));
      if (written < 0) return RecordFatal(kQdErrEscape);
      e = static_cast<uint64_t>(written);
    }
  } else {
    // The escaped value and its zero byte must fit into the rest of the buffer at all (4), and
    // then leave room for its "|", the terminating zero byte and the spare byte (1).
    e = EscapedLength(value, n);
    if (e + 1 > left) return RecordFatal(kQdErrEscape);
    if (uint64_t(textLen) + e + 1 + 1 >= bufferLen) return RecordFatal(kQdErrBufferOverflow);
    if (EscapeEncode(value, n, at, EscapeRoom(left)) < 0) return RecordFatal(kQdErrEscape);
  }
  return EndAppendedItem(at, static_cast<uint32_t>(e), textLen + static_cast<uint32_t>(e) + 1);
}

int CQdCommon::AddLine() {
  if (lastFatalError) return 0;
  const uint32_t sep = g_LineSeparatorLength;
  if (uint64_t(textLen) + sep + 1 >= bufferLen) return RecordFatal(kQdErrBufferOverflow);
  ForgetCursor();
  // The separator's bytes one by one: a copy of its two bytes needs no call.
  char* at = binding.buffer + textLen;
  for (uint32_t i = 0; i < sep; ++i) at[i] = "\r\n"[i];
  textLen += sep;
  TerminateText();
  lineOpened = 0;
  return 1;
}

int CQdCommon::SetItemValue(uint16_t fieldID, const char* text, int coded) {
  const size_t n = text ? TextLength(text) : 0;
  if (n >= 0xFFFF) return RecordFatal(kQdErrTooLong);
  return SetItem(fieldID, reinterpret_cast<const unsigned char*>(text ? text : ""),
                 static_cast<uint16_t>(n), coded, coded, 1);
}

int CQdCommon::SetItemFlagValue(uint16_t fieldID, uint8_t value) {
  char number[kDecimalTextSize];
  const int n = FormatDecimalUnsignedInline(value, number);
  return SetItem(fieldID, reinterpret_cast<const unsigned char*>(number), static_cast<uint16_t>(n),
                 0, 0, 1);
}

int CQdCommon::SetItemLongValue(uint16_t fieldID, int32_t value) {
  char number[kDecimalTextSize];
  const int n = FormatDecimalInline(value, number);
  return SetItem(fieldID, reinterpret_cast<const unsigned char*>(number), static_cast<uint16_t>(n),
                 0, 0, 1);
}

int CQdCommon::SetItemBinaryValue(uint16_t fieldID, const unsigned char* data, uint16_t length,
                                  int encipher, int base64) {
  return SetItem(fieldID, data, length, encipher, base64, 1);
}

int CQdCommon::SetItemBinaryValueWithMapper(uint16_t fieldID, const unsigned char* data,
                                            uint16_t length, int encipher, int base64,
                                            int mapping) {
  return SetItem(fieldID, data, length, encipher, base64, mapping);
}

VZ_WRITE_INLINE int CQdCommon::SetItem(uint16_t fieldID, const unsigned char* data, uint16_t length,
                                       int encipher, int base64, int mapping) {
  // This family does not look at lastFatalError: it edits the line after a fatal error too.
  return FindColumnOfField(fieldID, [=](int32_t found) VZ_COLUMN_USE {
    if (found == kNoField) {
      lastCommonError = kQdErrNoField;
      if (binding.buffer && textLen < bufferLen) {  // as RecordFatal
        TerminateText();
        ForgetCursor();
      }
      return 0;
    }
    if (!binding.buffer) return RecordFatal(kQdErrBufferOverflow);
    if (!data && length) return 0;
    if (!lineOpened && !LayOutLine()) return 0;
    const uint16_t column = static_cast<uint16_t>(found);
    const unsigned char* value = data ? data : reinterpret_cast<const unsigned char*>("");
    if (!encipher && !base64) return ReplaceItem(column, value, length, mapping);
    return ReplaceCoded(column, value, length, encipher, base64, mapping);
  });
}

int CQdCommon::LayOutLine() {
  // The line holds the dictionary's columns, which a mapped record may show fewer of; an
  // item laid out for every one of them gives each value its place within the line.
  uint32_t n = binding.structInfo->wFieldNum;
  if (dict) {
    const uint32_t own = static_cast<CQdDict2*>(dict)->GetFieldNumNoMapping(binding.structID);
    if (own > n) n = own;
  }
  if (uint64_t(textLen) + n + 1 >= bufferLen) return RecordFatal(kQdErrBufferOverflow);
  ForgetCursor();
  std::memset(binding.buffer + textLen, '|', n);
  textLen += n;
  TerminateText();
  lineOpened = 1;
  return 1;
}

int CQdCommon::ReplaceCoded(uint16_t column, const unsigned char* value, uint32_t n, int encipher,
                            int base64, int mapping) {
  Scratch block, text;
  const uint32_t code = ApplyCodedStages(&value, &n, encipher, base64, block, text);
  if (code) return RecordFatal(code);
  return ReplaceItem(column, value, n, mapping);
}

VZ_WRITE_INLINE int CQdCommon::ReplaceItem(uint16_t column, const unsigned char* value, uint32_t n,
                                           int mapping) {
  // The value is read whole (into registers, or escaped into scratch) before the text moves,
  // so it may lie in the text itself.
  HeldPlainShort plain;
  if (ShortWaysHold() && plain.Load(value, n)) {
    const uint32_t start = PlaceItem(column, n, mapping);
    if (start == kNoPlace) return 0;
    plain.Store(binding.buffer + start);
    return 1;
  }
  return ReplaceEscaped(column, value, n, mapping);
}

int CQdCommon::ReplaceEscaped(uint16_t column, const unsigned char* value, uint32_t n,
                              int mapping) {
  char shortText[2 * kShortEscape];
  Scratch scratch;
  char* escaped = shortText;
  uint32_t e = 0;
  if (n > kShortEscape) {
    // The exact room, so that a value whose escaped text fits the inline scratch takes no heap.
    const uint64_t room = EscapedLength(value, n) + 1;
    escaped = scratch.ReserveText(room);
    if (!escaped) return RecordFatal(kQdErrNoScratch);
    const int written = EscapeEncode(value, n, escaped, EscapeRoom(room));
    if (written < 0) return RecordFatal(kQdErrEscape);
    e = static_cast<uint32_t>(written);
  } else {
    e = EscapeShort(value, n, shortText);
  }
  const uint32_t start = PlaceItem(column, e, mapping);
  if (start == kNoPlace) return 0;
  if (e) std::memcpy(binding.buffer + start, escaped, e);
  return 1;
}

VZ_WRITE_INLINE int CQdCommon::FindItemToReplace(uint16_t column, uint32_t* start, uint32_t* end,
                                                 int mapping) {
  // A set of the column that follows the cursor's item on the current line (or the first
  // column of a line just reached), where that column is still the empty item laid out for it:
  // the usual step of a request filled in column order. A following column is remembered only
  // where nothing is mapped (MayFollow), and the set has just found its column by field number,
  // which asked ShortWaysHold; the search would find the same empty item there, and place the
  // cursor on it.
  const char* text = binding.buffer;
  State& s = state_;
  const uint32_t p = s.cursorEnd + 1;
  if (column == s.followingColumn && s.cursorLine == linePos && p < textLen &&
      p < m_dwSearchLimit && text[p] == '|') {
    // Closed by "|" within the text, as the check below asks. PlaceItem then places the cursor
    // on the item as written, with what follows from it (or a refusal forgets it).
    *start = *end = p;
    s.cursorColumn = column;
    s.cursorStart = p;
    s.cursorEnd = p;
    return 1;
  }
  if (!FindFieldByIndex(column, start, end, linePos, mapping)) {
    lastCommonError = kQdErrNoItem;
    return 0;
  }
  // Only an item closed by "|" can be replaced: the rest of the text after the last "|" is
  // no item of the line being written, and a value put there would stand outside the line.
  if (*end >= textLen || text[*end] != '|') {
    lastCommonError = kQdErrNoItem;
    return 0;
  }
  return 1;
}

VZ_WRITE_INLINE uint32_t CQdCommon::PlaceItem(uint16_t column, uint32_t e, int mapping) {
  uint32_t start = 0, end = 0;
  if (!FindItemToReplace(column, &start, &end, mapping)) return kNoPlace;
  const uint64_t after = uint64_t(textLen) - (end - start) + e;
  if (after + 1 >= bufferLen) {
    RecordFatal(kQdErrBufferOverflow);
    return kNoPlace;
  }
  // One overlapping move of the rest of the text; the value's e characters go to
  // [start, start + e), which the new text length and its zero byte already count.
  MoveText(binding.buffer, start + e, end, textLen - end);
  textLen = static_cast<uint32_t>(after);
  TerminateText();
  // The items before this one stand where they stood: the cursor stays on the new item.
  PlaceCursor(state_.cursorLine, state_.cursorColumn, start, start + e);
  return start;
}
