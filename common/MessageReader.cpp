// The reader of whole messages (common/MessageReader.h): the lines found in the pieces, each
// checked by the grammar of common/MessageShape.h; and the decode of one item.
#include "common/MessageReader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "codec/Escape.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"
#include "common/DigitCode.h"
#include "common/MessageRefusal.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"

namespace vz {

namespace {

constexpr uint32_t kReturnNumberColumn = 0, kTotalColumn = 2, kNextPageColumn = 4;

uint32_t Clamp(uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// Where the line that begins at text[0] ends within text[0, n): *end at its CR LF or at a zero
// byte (*zero then set). False when neither comes within n, a CR as the last byte included
// (its LF may be the next piece's first byte). zeroAt is the first zero byte at or after text
// within the n bytes, or null: found once per piece, not once per line.
bool FindLineEnd(const char* text, uint32_t n, const char* zeroAt, uint32_t* end, bool* zero) {
  const char* const stop = text + n;
  const char* limit = zeroAt ? zeroAt : stop;
  for (const char* p = text; p < limit;) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(limit - p)));
    if (!cr) break;
    if (cr + 1 == stop) return false;  // undecided: the next piece tells
    if (cr[1] == '\n') {
      *end = static_cast<uint32_t>(cr - text);
      *zero = false;
      return true;
    }
    p = cr + 1;  // a lone CR: a control byte of the line, which the check refuses
  }
  if (!zeroAt) return false;
  *end = static_cast<uint32_t>(zeroAt - text);
  *zero = true;
  return true;
}

// The bytes a line's check stops at: the bytes the escape code writes as pairs (the control
// bytes, "|" and the backslash), from the code's own definition. Every other byte is one byte of
// its item's value.
struct StopBytes {
  bool stop[256];
  constexpr StopBytes() : stop() {
    for (unsigned c = 0; c < sizeof kLowLetters; ++c) stop[c] = true;
    for (const unsigned char mark : kEscapedMarks) stop[mark] = true;
  }
};
constexpr StopBytes kStop;

}  // namespace

CMessageReader::CMessageReader(const tagQDSTRUCT_INFO& structure, MessageKind kind)
    : structure_(structure), kind_(kind) {
  shape_.structID = structure.wStructID;
  shape_.kind = kind;
}

CMessageReader::~CMessageReader() {
  delete[] room_;
  delete[] faulty_;
  delete[] ends_;
  delete[] escaped_;
}

bool CMessageReader::Feed(const char* piece, uint32_t n) {
  if (noMemory_ || finished_) return false;
  pieceOffset_ += pieceLength_;
  piece_ = piece;
  pieceLength_ = piece ? n : 0;
  at_ = 0;
  zeroKnown_ = false;
  NoteInput(piece_, pieceLength_);
  if (counting_) {
    CountLines(piece_, pieceLength_);
    ReleasePiece();
    return true;
  }
  return shape_.fault == ShapeFault::kNone;
}

bool CMessageReader::Finish() {
  if (!finished_) {
    finished_ = true;
    if (counting_) SettleCount();
    SettleHint();
  }
  return shape_.fault == ShapeFault::kNone && !noMemory_;
}

// ---- the hint about line ends ---------------------------------------------------------------
//
// How a refused text's line ends went wrong, told from the fault's line to the text's end (the
// lines before it are whole, so they hold no line feed): the first line feed without a CR before
// it (the text's very last byte, or not), else a text that ends in CR LF CR LF. Once a fault is
// found the hint waits for what follows, as it is fed, until Finish settles it.

void CMessageReader::NoteInput(const char* bytes, uint32_t n) {
  // The last four bytes of all input: only the last four of a long piece count.
  for (uint32_t i = n > 4 ? n - 4 : 0; i < n; ++i)
    last4_ = (last4_ << 8) | static_cast<unsigned char>(bytes[i]);
  fed_ += n;
  if (hinting_ && !lfFound_) ScanForLf(bytes, n, fed_ - n);
}

// bytes[0, n) begin at offset of the text.
void CMessageReader::ScanForLf(const char* bytes, uint32_t n, uint64_t offset) {
  for (uint32_t i = 0; i < n && !lfFound_; ++i) {
    if (bytes[i] == '\n' && prevByte_ != '\r') {
      lfFound_ = true;
      lfAt_ = offset + i;
    }
    prevByte_ = bytes[i];
  }
}

// A fault was found: the input from offset `from` on (the fault's line, or the bytes after the
// terminating zero) is looked at, as far as it has been fed, and then every piece fed later.
// A line put together in the room holds the input from its start on; the bytes between a zero
// in an earlier piece and this one were zero bytes.
void CMessageReader::StartHint(uint64_t from) {
  hinting_ = true;
  lfFound_ = false;
  prevByte_ = 0;
  uint64_t next = from;
  if (from == lineOffset_ && heldInRoom_ > 0) {
    ScanForLf(room_, heldInRoom_, from);
    next = from + heldInRoom_;
  }
  if (piece_ && next < pieceOffset_ + pieceLength_) {
    const uint64_t start = next > pieceOffset_ ? next : pieceOffset_;
    const uint32_t at = static_cast<uint32_t>(start - pieceOffset_);
    ScanForLf(piece_ + at, pieceLength_ - at, start);
  }
  if (finished_) SettleHint();
}

void CMessageReader::SettleHint() {
  if (!hinting_) return;
  hinting_ = false;
  if (lfFound_)
    shape_.hint = lfAt_ + 1 == fed_ ? LineEndHint::kLfAfterLast : LineEndHint::kLfOnly;
  else if (fed_ >= 4 && last4_ == 0x0D0A0D0Au)
    shape_.hint = LineEndHint::kEmptyLineAfterLast;
  else
    shape_.hint = LineEndHint::kNone;
}

bool CMessageReader::ItemTable() {
  if (views_) return true;
  const uint32_t items =
      structure_.wFieldNum > kReturnHeaderItems ? structure_.wFieldNum : kReturnHeaderItems;
  ends_ = new (std::nothrow) uint32_t[items];
  escaped_ = new (std::nothrow) uint8_t[items / 8 + 1];
  if (!ends_ || !escaped_) {
    noMemory_ = true;
    return false;
  }
  views_ = true;
  return true;
}

bool CMessageReader::Next(LineView* line) {
  if (!views_ && !ItemTable()) return false;
  return Advance(line);
}

bool CMessageReader::Skip() {
  LineView line;
  return Advance(&line);
}

// One step: the next line when one is whole within what was fed; else what the piece's rest
// leaves: kept for the next piece, or, at the text's end, the last line.
bool CMessageReader::Advance(LineView* line) {
  if (done_ || noMemory_ || shape_.fault != ShapeFault::kNone) return false;
  const char* rest = piece_ + at_;
  const uint32_t left = pieceLength_ - at_;
  if (textEnded_) return AfterText(rest, left);
  // A line begun earlier whose CR may have been the first half of its CR LF.
  if (pendingCr_ && left > 0) {
    pendingCr_ = false;
    if (rest[0] == '\n') {
      at_ += 1;
      return TakeLine(room_, roomUsed_ - 1, false, line);
    }
  }
  uint32_t end = 0;
  bool zero = false;
  if (left > 0 && FindLineEnd(rest, left, PieceZero(), &end, &zero)) {
    at_ += end + (zero ? 1 : 2);
    if (zero) {
      textEnded_ = true;
      zeroAt_ = pieceOffset_ + at_ - 1;
    }
    return TakeFrom(rest, end, zero, line);
  }
  at_ = pieceLength_;
  // At the text's end the rest is the last line, without its CR LF; nothing is kept for later.
  if (finished_) return TakeFrom(rest, left, true, line);
  if (!Keep(rest, left)) return false;
  if (roomUsed_ > 0 && room_[roomUsed_ - 1] == '\r') pendingCr_ = true;
  ReleasePiece();
  return false;
}

// Everything the reader needs of the piece is in hand: it is not looked at again, so the caller
// may reuse it once Next has answered false.
void CMessageReader::ReleasePiece() {
  pieceOffset_ += pieceLength_;
  piece_ = nullptr;
  pieceLength_ = 0;
  at_ = 0;
  zeroKnown_ = false;
}

const char* CMessageReader::PieceZero() {
  if (!zeroKnown_) {
    zero_ = piece_ ? static_cast<const char*>(std::memchr(piece_, 0, pieceLength_)) : nullptr;
    zeroKnown_ = true;
  }
  return zero_ != nullptr && zero_ >= piece_ + at_ ? zero_ : nullptr;
}

// After the text's terminating zero: only zero bytes, then (at Finish) the end.
bool CMessageReader::AfterText(const char* rest, uint32_t left) {
  const bool zeros = ZerosOnly(rest, left, pieceOffset_ + (pieceLength_ - left));
  ReleasePiece();
  if (zeros && finished_) EndOfText();
  return false;
}

// The text has ended, after the CR LF of its last line (or with no line at all).
void CMessageReader::EndOfText() {
  done_ = true;
  shape_.textLength = Clamp(textEnded_ ? zeroAt_ : lineOffset_);
  if (line_ == 0) Fail(ShapeFault::kEmpty, 0, 0, nullptr, 0);
}

// The line that ends with text[0, n): that text itself, or the line begun in an earlier piece
// and kept in the room, put together.
bool CMessageReader::TakeFrom(const char* text, uint32_t n, bool textEnds, LineView* line) {
  if (roomUsed_ == 0) return TakeLine(text, n, textEnds, line);
  if (!Keep(text, n)) return false;
  return TakeLine(room_, roomUsed_, textEnds, line);
}

// The line text[0, n), the last of the text when textEnds: checked, then handed out.
bool CMessageReader::TakeLine(const char* text, uint32_t n, bool textEnds, LineView* line) {
  // The room is free again once this line is handed out; what it held is kept in mind for the
  // hint of a fault in the line.
  heldInRoom_ = text == room_ ? roomUsed_ : 0;
  if (text == room_) roomUsed_ = 0;
  if (textEnds && n == 0) {
    // Nothing after the last CR LF (or an empty text): no line. Bytes after a zero come first.
    if (textEnded_) return AfterText(piece_ + at_, pieceLength_ - at_);
    EndOfText();
    return false;
  }
  if (kind_ == MessageKind::kRequest && line_ == 1) {
    StartCounting(n, textEnds);
    return false;
  }
  const uint64_t offset = lineOffset_;
  if (!CheckLine(text, n, textEnds)) return false;
  line->number = line_;
  line->offset = offset;
  line->text = text;
  line->length = n;
  line->items =
      kind_ == MessageKind::kAnswer && line_ == 0 ? kReturnHeaderItems : structure_.wFieldNum;
  line->ends_ = ends_;
  line->escaped_ = escaped_;
  ++line_;
  heldInRoom_ = 0;
  shape_.lines = line_;
  lineOffset_ = offset + n + (textEnds ? 0 : 2);
  if (textEnds && !textEnded_) {
    done_ = true;
    shape_.textLength = Clamp(offset + n);
  }
  return true;
}

// A request's second line (n bytes, the text's last when textEnds): refused, and the rest of the
// text only counted, so that the refusal says how many lines it has.
void CMessageReader::StartCounting(uint32_t n, bool textEnds) {
  counting_ = true;
  StartHint(lineOffset_);
  shape_.fault = ShapeFault::kRequestLines;
  shape_.line = 1;
  shape_.column = 0;
  shape_.offset = Clamp(lineOffset_);
  faultyOffset_ = lineOffset_;
  countedLines_ = textEnds ? 1 : 2;  // line 0, and this line when its CR LF closes it
  countedOpen_ = textEnds && n > 0;
  // A request refused for its lines is not looked at past its terminating zero.
  if (!textEnded_ && !textEnds) CountLines(piece_ + at_, pieceLength_ - at_);
  ReleasePiece();
  if (finished_ || textEnded_ || textEnds) SettleCount();
}

// The request's lines, all of them counted: the refusal can be told.
void CMessageReader::SettleCount() {
  shape_.lines = countedLines_ + (countedOpen_ ? 1 : 0);
  done_ = true;
}

bool CMessageReader::Fail(ShapeFault fault, uint32_t column, uint32_t at, const char* line,
                          uint32_t n) {
  shape_.fault = fault;
  shape_.line = line_;
  shape_.column = column;
  shape_.offset = Clamp(lineOffset_ + at);
  StartHint(lineOffset_);
  // The faulty line is kept for Describe; without room for it the refusal is told without its
  // quotes.
  delete[] faulty_;
  faulty_ = n ? new (std::nothrow) char[n] : nullptr;
  faultyLength_ = faulty_ ? n : 0;
  if (faulty_) std::memcpy(faulty_, line, n);
  faultyOffset_ = lineOffset_;
  return false;
}

bool CMessageReader::Keep(const char* bytes, uint32_t n) {
  if (n == 0) return true;
  const uint64_t need = uint64_t(roomUsed_) + n;
  if (need > 0xFFFFFFFFu) {
    noMemory_ = true;
    return false;
  }
  if (need > roomSize_) {
    uint64_t size = roomSize_ < 256 ? 256 : 2ull * roomSize_;
    while (size < need) size *= 2;
    if (size > 0xFFFFFFFFu) size = need;
    char* grown = new (std::nothrow) char[static_cast<size_t>(size)];
    if (!grown) {
      noMemory_ = true;
      return false;
    }
    if (roomUsed_) std::memcpy(grown, room_, roomUsed_);
    delete[] room_;
    room_ = grown;
    roomSize_ = static_cast<uint32_t>(size);
  }
  std::memcpy(room_ + roomUsed_, bytes, n);
  roomUsed_ += n;
  return true;
}

// After the text's terminating zero: only zero bytes. offset is that of bytes[0] in the text.
bool CMessageReader::ZerosOnly(const char* bytes, uint32_t n, uint64_t offset) {
  for (uint32_t i = 0; i < n; ++i) {
    if (bytes[i] != 0) {
      shape_.fault = ShapeFault::kAfterZero;
      shape_.line = line_ ? line_ - 1 : 0;
      shape_.column = 0;
      shape_.offset = Clamp(offset + i);
      shape_.byte = static_cast<uint8_t>(bytes[i]);
      shape_.textLength = Clamp(zeroAt_);
      done_ = true;
      StartHint(offset);
      return false;
    }
  }
  return true;
}

// Counts the CR LF pairs of a request's lines after its second began (a CR as the last byte of a
// piece waits for the next one).
void CMessageReader::CountLines(const char* bytes, uint32_t n) {
  if (textEnded_) return;
  for (uint32_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c == '\0') {
      textEnded_ = true;  // what follows is not looked at
      SettleCount();
      return;
    }
    if (pendingCr_) {
      pendingCr_ = false;
      if (c == '\n') {
        ++countedLines_;
        countedOpen_ = false;
        continue;
      }
    }
    if (c == '\r') {
      if (i + 1 == n) {
        pendingCr_ = true;
        countedOpen_ = true;
        continue;
      }
      if (bytes[i + 1] == '\n') {
        ++countedLines_;
        countedOpen_ = false;
        ++i;
        continue;
      }
    }
    countedOpen_ = true;
  }
}

// ---- one line, by the grammar -------------------------------------------------------------

bool CMessageReader::CheckLine(const char* text, uint32_t n, bool textEnds) {
  const bool header = kind_ == MessageKind::kAnswer && line_ == 0;
  const uint32_t expected = header ? kReturnHeaderItems : structure_.wFieldNum;
  const uint32_t most = header ? kMaxHeaderText : kMaxItemValue;
  uint32_t bars[kReturnHeaderItems] = {0, 0, 0, 0, 0};
  uint32_t column = 0, value = 0;
  bool escaped = false;
  if (views_) std::memset(escaped_, 0, expected / 8 + 1);
  auto numberColumn = [header](uint32_t c) {
    return header && (c == kReturnNumberColumn || c == kTotalColumn);
  };
  for (uint32_t p = 0; p < n; ++p) {
    // Past the plain bytes of an item in one run, each one byte of its value.
    if (!numberColumn(column)) {
      const uint32_t from = p;
      while (p < n && !kStop.stop[static_cast<unsigned char>(text[p])]) ++p;
      if (column < expected && value + (p - from) > most) {
        Fail(ShapeFault::kValueTooLong, column, from + (most - value), text, n);
        return false;
      }
      value += p - from;
      if (p == n) break;
    }
    const unsigned char c = static_cast<unsigned char>(text[p]);
    if (c < 0x10) {
      Fail(ShapeFault::kControlByte, column, p, text, n);
      shape_.byte = c;
      return false;
    }
    if (c == '|') {
      if (column < expected) {
        if (header) bars[column] = p;
        if (views_) {
          ends_[column] = p;
          if (escaped) escaped_[column >> 3] |= uint8_t(1u << (column & 7));
        }
      }
      ++column;
      value = 0;
      escaped = false;
      continue;
    }
    // A line too long is only counted to its end; a number is checked by its digits.
    if (column >= expected || numberColumn(column)) continue;
    if (c == '\\') {
      if (p + 1 >= n || g_UnescapeTable[static_cast<unsigned char>(text[p + 1])] == 0xFF) {
        shape_.field = header ? 0 : structure_.pwFieldID[column];
        Fail(ShapeFault::kBadEscape, column, p, text, n);
        return false;
      }
      escaped = true;
      ++p;  // the escape letter: the pair stands for one byte
    }
    if (++value > most) {
      Fail(ShapeFault::kValueTooLong, column, p, text, n);
      return false;
    }
  }
  if (textEnds && n > 0 && text[n - 1] != '|') {
    Fail(ShapeFault::kUnclosedItem, column, n, text, n);
    return false;
  }
  if (column != expected) {
    Fail(ShapeFault::kItemCount, column, n, text, n);
    shape_.expected = expected;
    return false;
  }
  if (header && !CheckHeader(text, bars)) return false;
  return true;
}

bool CMessageReader::CheckHeader(const char* text, const uint32_t* bars) {
  auto from = [bars](uint32_t column) { return column == 0 ? 0 : bars[column - 1] + 1; };
  const uint32_t n = bars[kReturnHeaderItems - 1] + 1;
  if (!CheckNumber(text, kReturnNumberColumn, from(kReturnNumberColumn), bars[kReturnNumberColumn]))
    return false;
  if (!CheckNumber(text, kTotalColumn, from(kTotalColumn), bars[kTotalColumn])) return false;
  const uint32_t page = from(kNextPageColumn);
  if (page < bars[kNextPageColumn] && text[page] != 'P')
    return Fail(ShapeFault::kNextPageMarker, kNextPageColumn, page, text, n);
  return true;
}

// A signed 32-bit decimal: an optional "-", then one or more digits, nothing else.
bool CMessageReader::CheckNumber(const char* text, uint32_t column, uint32_t from, uint32_t to) {
  const uint32_t n = to + 1;
  const bool negative = from < to && text[from] == '-';
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  uint32_t p = negative ? from + 1 : from;
  if (p == to) return Fail(ShapeFault::kNumberEmpty, column, from, text, n);
  int64_t value = 0;
  for (; p < to; ++p) {
    if (text[p] < '0' || text[p] > '9') return Fail(ShapeFault::kNotANumber, column, p, text, n);
    value = value * 10 + (text[p] - '0');
    if (value > limit) return Fail(ShapeFault::kNumberTooWide, column, p, text, n);
  }
  return true;
}

// ---- the refusal --------------------------------------------------------------------------

uint32_t CMessageReader::Describe(char* out, uint32_t size) const {
  return DescribeFault(shape_, faulty_, faultyLength_, faultyOffset_, out, size);
}

// ---- the whole text in one piece ----------------------------------------------------------

MessageShape CheckMessageShape(const char* text, uint32_t length, const tagQDSTRUCT_INFO& structure,
                               MessageKind kind) {
  CMessageReader reader(structure, kind);
  // The piece is the whole text, finished before its lines are taken: its end is the text's end,
  // and no line is kept for a later piece, so nothing is allocated (but for the quotes of a
  // refusal).
  reader.Feed(text, length);
  reader.Finish();
  while (reader.Skip()) {
  }
  return reader.Shape();
}

// ---- decoding one item --------------------------------------------------------------------

DecodeResult DecodeItem(const ItemView& item, unsigned flags, unsigned char* room,
                        uint32_t capacity, uint32_t* length) {
  if (!length || (!room && capacity > 0)) return DecodeResult::kInvalid;
  const bool coded = (flags & (kItemEnciphered | kItemBase64 | kItemDigits)) != 0;
  if (!coded && !item.escaped) {
    // The text is the value.
    if (item.length > capacity) {
      *length = item.length;
      return DecodeResult::kTooSmall;
    }
    if (item.length) std::memcpy(room, item.text, item.length);
    *length = item.length;
    return DecodeResult::kDecoded;
  }
  Scratch unescaped, decoded, plain;
  const unsigned char* value = reinterpret_cast<const unsigned char*>(item.text);
  uint32_t n = item.length;
  if (item.escaped) {
    unsigned char* bytes = unescaped.Reserve(item.length);
    if (!bytes) return DecodeResult::kNoMemory;
    const int got = EscapeDecode(item.text, static_cast<int32_t>(item.length), bytes,
                                 static_cast<int32_t>(item.length));
    if (got < 0) return DecodeResult::kInvalid;
    value = bytes;
    n = static_cast<uint32_t>(got);
  }
  if (flags & kItemDigits) {
    if (flags & (kItemEnciphered | kItemBase64)) return DecodeResult::kInvalid;
    // Three digits a byte; a last group of fewer stands for no byte.
    const uint32_t bytes = n / 3;
    if (bytes > capacity) {
      *length = bytes;
      return DecodeResult::kTooSmall;
    }
    char* digits = reinterpret_cast<char*>(decoded.Reserve(n + 1));
    char* out = reinterpret_cast<char*>(plain.Reserve(bytes + 1));
    if (!digits || !out) return DecodeResult::kNoMemory;
    std::memcpy(digits, value, n);
    digits[n] = '\0';
    for (uint32_t i = 0; i < bytes; ++i) {
      // One group at a time: a zero byte among the values must not end the text.
      char group[4] = {digits[3 * i], digits[3 * i + 1], digits[3 * i + 2], 0};
      char byte[2] = {0, 0};
      DigitCodeUnconvert(group, byte, 2);
      out[i] = byte[0];
    }
    if (bytes) std::memcpy(room, out, bytes);
    *length = bytes;
    return DecodeResult::kDecoded;
  }
  if ((flags & kItemBase64) && n != 0) {
    const uint32_t code = Base64DecodeItemValue(value, n, decoded, &value, &n);
    if (code == kQdErrNoScratch) return DecodeResult::kNoMemory;
    if (code) return DecodeResult::kInvalid;
  }
  if (flags & kItemEnciphered) {
    const uint32_t code = DecipherItemValue(value, n, plain, &value, &n);
    if (code == kQdErrNoScratch) return DecodeResult::kNoMemory;
    if (code) return DecodeResult::kInvalid;
  }
  if (n > capacity) {
    *length = n;
    return DecodeResult::kTooSmall;
  }
  if (n) std::memcpy(room, value, n);
  *length = n;
  return DecodeResult::kDecoded;
}

uint32_t DescribeItemFault(uint32_t line, uint16_t field, unsigned flags, char* out,
                           uint32_t size) {
  const char* how = " (invalid escape code)";
  if ((flags & kItemEnciphered) && (flags & kItemBase64))
    how = " with the library key and Base64";
  else if (flags & kItemEnciphered)
    how = " with the library key";
  else if (flags & kItemBase64)
    how = " as Base64";
  // The digit code's refusal is worded as its own, not as the item's.
  const int n =
      (flags & kItemDigits)
          ? std::snprintf(out, size, "line %u, field %u: the digit code cannot be read", line,
                          unsigned(field))
          : std::snprintf(out, size,
                          "malformed message: line %u, field %u: the item cannot be read%s", line,
                          unsigned(field), how);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

int32_t HeaderNumber(const ItemView& item) {
  int64_t v = 0;
  const bool negative = item.length > 0 && item.text[0] == '-';
  for (uint32_t i = negative ? 1 : 0; i < item.length; ++i) v = v * 10 + (item.text[i] - '0');
  return static_cast<int32_t>(negative ? -v : v);
}

uint16_t DictionaryColumn(const CQdDict& dict, uint16_t structID, uint16_t column) {
  // Every dictionary object is a CQdDict2: CQdDict's constructor is protected.
  static_cast<const CQdDict2&>(dict).MappingFieldIndex(structID, column);
  return column;
}

}  // namespace vz
