// CQdCommon: appending items and lines, and setting items by field number.
//
// Every size test is made in 64 bits, written as "the text after the write + 1 >= bufferLen",
// so that an unbound message (bufferLen 0) refuses instead of wrapping bufferLen - 1 round into
// a write through a null buffer. Every test is made before the first byte is written: a refused
// write leaves the buffer exactly as it was.
#include <cstring>

#include "codec/Decimal.h"
#include "codec/Escape.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"
#include "common/MessageErrors.h"
#include "common/QdCommon.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"
#include "lib/Library.h"

using vz::Base64EncodeItemValue;
using vz::EncipherItemValue;
using vz::EscapeEncode;
using vz::FormatDecimal;
using vz::FormatDecimalUnsigned;
using vz::g_EscapeTable;
using vz::g_LineSeparatorLength;
using vz::kDecimalTextSize;
using vz::kQdErrBufferOverflow;
using vz::kQdErrEscape;
using vz::kQdErrNoField;
using vz::kQdErrNoItem;
using vz::kQdErrNoScratch;
using vz::kQdErrTooLong;
using vz::Scratch;

namespace {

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

// Number of characters of the escape code of data[0, length).
uint64_t EscapedLength(const unsigned char* data, uint32_t length) {
  uint64_t n = length;
  for (uint32_t i = 0; i < length; ++i) n += g_EscapeTable[data[i]] != 0xFF;
  return n;
}

// Values of up to this many bytes are escaped by EscapeShort, without the call to the general
// encoder and its choice of form.
constexpr uint32_t kShortValue = 32;

// The escape code of data[0, n) at dst, which has room for 2n characters; no terminator.
// Returns the characters written.
inline uint32_t EscapeShort(const unsigned char* data, uint32_t n, char* dst) {
  uint32_t e = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned char letter = g_EscapeTable[data[i]];
    if (letter != 0xFF) {
      dst[e] = '\\';
      dst[e + 1] = static_cast<char>(letter);
      e += 2;
    } else {
      dst[e++] = static_cast<char>(data[i]);
    }
  }
  return e;
}

// Room that EscapeEncode may use at dst: the bytes left in the buffer, capped to its int32 size
// argument (an escaped value is always far shorter).
int32_t EscapeRoom(uint64_t left) {
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(left);
}

}  // namespace

int CQdCommon::AddItemValue(const char* text, int coded) {
  if (m_dwLastFatalError) return 0;
  const size_t n = text ? std::strlen(text) : 0;
  if (n >= 0xFFFF) return RecordFatal(kQdErrTooLong);
  return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(text ? text : ""),
                            static_cast<uint16_t>(n), coded, coded);
}

int CQdCommon::AddItemFlagValue(uint8_t value) {
  char number[kDecimalTextSize];
  const int n = FormatDecimalUnsigned(value, number);
  return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(number),
                            static_cast<uint16_t>(n), 0, 0);
}

int CQdCommon::AddItemLongValue(int32_t value) {
  char number[kDecimalTextSize];
  const int n = FormatDecimal(value, number);
  return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(number),
                            static_cast<uint16_t>(n), 0, 0);
}

int CQdCommon::AddItemBinaryValue(const unsigned char* data, uint16_t length, int encipher,
                                  int base64) {
  if (m_dwLastFatalError) return 0;
  if (!data && length) return 0;
  const unsigned char* value = data ? data : reinterpret_cast<const unsigned char*>("");
  if (!encipher && !base64) return AppendItem(value, length);
  uint32_t n = length;
  Scratch block, text;
  const uint32_t code = ApplyCodedStages(&value, &n, encipher, base64, block, text);
  if (code) return RecordFatal(code);
  return AppendItem(value, n);
}

int CQdCommon::AppendItem(const unsigned char* value, uint32_t n) {
  ForgetCursor();
  if (uint64_t(m_dwTextLen) + 1 >= m_dwBufferLen) return RecordFatal(kQdErrBufferOverflow);
  const uint64_t left = uint64_t(m_dwBufferLen) - m_dwTextLen;
  char* at = m_stBinding.buffer + m_dwTextLen;
  uint64_t e = 0;
  if (uint64_t(m_dwTextLen) + 2 * uint64_t(n) + 2 < m_dwBufferLen) {
    // Even the longest escaped form (2n) leaves room for its "|", the terminating zero byte
    // and the spare byte, so none of the checks below can refuse: one pass straight into the
    // buffer (EscapeEncode writes nothing past its terminator). Short values, codes, prices
    // and flags, are escaped here byte by byte, without the call.
    if (n <= kShortValue) {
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
    if (uint64_t(m_dwTextLen) + e + 1 + 1 >= m_dwBufferLen)
      return RecordFatal(kQdErrBufferOverflow);
    if (EscapeEncode(value, n, at, EscapeRoom(left)) < 0) return RecordFatal(kQdErrEscape);
  }
  at[e] = '|';
  m_dwTextLen += static_cast<uint32_t>(e) + 1;
  TerminateText();
  return 1;
}

int CQdCommon::AddLine() {
  if (m_dwLastFatalError) return 0;
  const uint32_t sep = g_LineSeparatorLength;
  if (uint64_t(m_dwTextLen) + sep + 1 >= m_dwBufferLen) return RecordFatal(kQdErrBufferOverflow);
  ForgetCursor();
  std::memcpy(m_stBinding.buffer + m_dwTextLen, "\r\n", sep);
  m_dwTextLen += sep;
  TerminateText();
  m_bLineOpened = 0;
  return 1;
}

int CQdCommon::SetItemValue(uint16_t fieldID, const char* text, int coded) {
  const size_t n = text ? std::strlen(text) : 0;
  if (n >= 0xFFFF) return RecordFatal(kQdErrTooLong);
  return SetItemBinaryValueWithMapper(fieldID,
                                      reinterpret_cast<const unsigned char*>(text ? text : ""),
                                      static_cast<uint16_t>(n), coded, coded, 1);
}

int CQdCommon::SetItemFlagValue(uint16_t fieldID, uint8_t value) {
  char number[kDecimalTextSize];
  const int n = FormatDecimalUnsigned(value, number);
  return SetItemBinaryValueWithMapper(fieldID, reinterpret_cast<const unsigned char*>(number),
                                      static_cast<uint16_t>(n), 0, 0, 1);
}

int CQdCommon::SetItemLongValue(uint16_t fieldID, int32_t value) {
  char number[kDecimalTextSize];
  const int n = FormatDecimal(value, number);
  return SetItemBinaryValueWithMapper(fieldID, reinterpret_cast<const unsigned char*>(number),
                                      static_cast<uint16_t>(n), 0, 0, 1);
}

int CQdCommon::SetItemBinaryValue(uint16_t fieldID, const unsigned char* data, uint16_t length,
                                  int encipher, int base64) {
  return SetItemBinaryValueWithMapper(fieldID, data, length, encipher, base64, 1);
}

int CQdCommon::SetItemBinaryValueWithMapper(uint16_t fieldID, const unsigned char* data,
                                            uint16_t length, int encipher, int base64,
                                            int mapping) {
  // This family does not look at m_dwLastFatalError: it edits the line after a fatal error too.
  uint16_t column = 0;
  if (!FindColumnOfField(fieldID, &column)) {
    m_dwLastCommonError = kQdErrNoField;
    if (m_stBinding.buffer && m_dwTextLen < m_dwBufferLen) {  // as RecordFatal
      TerminateText();
      ForgetCursor();
    }
    return 0;
  }
  if (!m_stBinding.buffer) return RecordFatal(kQdErrBufferOverflow);
  if (!data && length) return 0;
  if (!m_bLineOpened) {
    // The line holds the dictionary's columns, which a mapped record may show fewer of; an
    // item laid out for every one of them gives each value its place within the line.
    uint32_t n = m_stBinding.structInfo->wFieldNum;
    if (m_pDict) {
      const uint32_t own =
          static_cast<CQdDict2*>(m_pDict)->GetFieldNumNoMapping(m_stBinding.structID);
      if (own > n) n = own;
    }
    if (uint64_t(m_dwTextLen) + n + 1 >= m_dwBufferLen) return RecordFatal(kQdErrBufferOverflow);
    ForgetCursor();
    std::memset(m_stBinding.buffer + m_dwTextLen, '|', n);
    m_dwTextLen += n;
    TerminateText();
    m_bLineOpened = 1;
  }
  const unsigned char* value = data ? data : reinterpret_cast<const unsigned char*>("");
  if (!encipher && !base64) return ReplaceItem(column, value, length, mapping);
  uint32_t n = length;
  Scratch block, text;
  const uint32_t code = ApplyCodedStages(&value, &n, encipher, base64, block, text);
  if (code) return RecordFatal(code);
  return ReplaceItem(column, value, n, mapping);
}

int CQdCommon::ReplaceItem(uint16_t column, const unsigned char* value, uint32_t n, int mapping) {
  if (n > kShortValue) {
    // The exact room, so that a value whose escaped text fits the inline scratch takes no heap.
    Scratch escaped;
    const uint64_t room = EscapedLength(value, n) + 1;
    char* into = escaped.ReserveText(room);
    if (!into) return RecordFatal(kQdErrNoScratch);
    const int written = EscapeEncode(value, n, into, EscapeRoom(room));
    if (written < 0) return RecordFatal(kQdErrEscape);
    return PutItem(column, into, static_cast<uint32_t>(written), mapping);
  }
  char shortText[2 * kShortValue];
  return PutItem(column, shortText, EscapeShort(value, n, shortText), mapping);
}

int CQdCommon::PutItem(uint16_t column, const char* escapedText, uint32_t e, int mapping) {
  uint32_t start = 0, end = 0;
  // Only an item closed by "|" can be replaced: the rest of the text after the last "|" is
  // no item of the line being written, and a value put there would stand outside the line.
  if (!FindFieldByIndex(column, &start, &end, m_dwLinePos, mapping) || end >= m_dwTextLen ||
      m_stBinding.buffer[end] != '|') {
    m_dwLastCommonError = kQdErrNoItem;
    return 0;
  }
  const uint64_t after = uint64_t(m_dwTextLen) - (end - start) + e;
  if (after + 1 >= m_dwBufferLen) return RecordFatal(kQdErrBufferOverflow);
  std::memmove(m_stBinding.buffer + start + e, m_stBinding.buffer + end, m_dwTextLen - end);
  if (e) std::memcpy(m_stBinding.buffer + start, escapedText, e);
  m_dwTextLen = static_cast<uint32_t>(after);
  TerminateText();
  // The items before this one stand where they stood: the cursor stays on the new item.
  PlaceCursor(m_stReadCursor.line, m_stReadCursor.column, start, start + e);
  return 1;
}
