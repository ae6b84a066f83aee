/// \file
/// The reader of whole received messages: it takes a text in pieces, as they are read from a file
/// or a pipe, checks each line once against its structure (the grammar of common/MessageShape.h),
/// and hands out the lines and their items as views into the text, without copying them. A line
/// that straddles two pieces, at any byte, is put together in the reader's own room, which holds
/// one line at a time: the memory a capture of any size is read in does not grow with it.
///
/// Use:
///     vz::CMessageReader reader(*dict.GetStructInfoNoMapping(11), vz::MessageKind::kAnswer);
///     vz::LineView line;
///     while (ReadSomeBytes(piece, &n)) {              // any split, a byte at a time included
///       if (!reader.Feed(piece, n)) break;
///       while (reader.Next(&line)) Use(line);         // line 0 of an answer: its return header
///     }
///     reader.Finish();
///     while (reader.Next(&line)) Use(line);
///     if (reader.Shape().fault != vz::ShapeFault::kNone) {
///       reader.Describe(text, sizeof text); ...
///     }
///
/// A line is handed out only once it is checked, so every line given is whole and has its
/// structure's items; the first fault stops the reading, and Shape() and Describe() name it as
/// CheckMessageShape and DescribeMessageShape name it for the whole text (they are this reader
/// run over one piece). An item's value is decoded into the caller's storage by DecodeItem, with
/// an exact-size contract: never cut, and a short room is told the size it needs.
///
/// The lines' columns are the dictionary's own (the record given is the unmapped one); a mapping
/// only chooses which of them are shown, and in which order: DictionaryColumn turns a displayed
/// column into the line's column, as the message does.
///
/// A reader is used by one thread at a time; it allocates only its room for a straddling line
/// (and once, for the item table of its structure), and never reads outside the pieces given.
#pragma once

#include <cstdint>
#include <vector>

#include "../lib/Export.h"
#include "MessageShape.h"

class CQdDict;
struct tagQDSTRUCT_INFO;

namespace vz {

/// The message's limits, in one place for the library, its tool, its Python module and its C
/// interface.
///
/// The most a value holds, its escape code undone: lengths of values are 16-bit.
constexpr uint32_t kMaxItemValue = 65535;
/// The most a return header's text holds: it is read as a zero-terminated text into a 16-bit
/// size that counts the terminator.
constexpr uint32_t kMaxHeaderText = kMaxItemValue - 1;
/// The most an enciphered value holds: its block (2 bytes of length, the value, fill up to a
/// multiple of 8) is itself a value of 16-bit length.
constexpr uint32_t kMaxEncipheredValue = 65526;
/// The most of a text the digit code of the 4X writes carries: 1023 digits, three a byte.
constexpr uint32_t kMaxDigitCodedText = 341;
/// The items of a return header: return number, message, total, cookies, next-page field.
constexpr uint32_t kReturnHeaderItems = 5;

/// One item of a line: its characters (the escape code of its value), without the closing "|".
struct ItemView {
  const char* text = nullptr;  ///< the first character; not zero-terminated
  uint32_t length = 0;         ///< the characters, without the "|"
  bool escaped = false;        ///< a backslash among them: the value differs from the text
};

/// One checked line. Its text is valid until the next call of Feed, Next or Finish.
struct LineView {
  uint32_t number = 0;         ///< from 0; line 0 of an answer is its return header
  uint64_t offset = 0;         ///< of its first character within the whole text
  const char* text = nullptr;  ///< the first character; not zero-terminated
  uint32_t length = 0;         ///< without its CR LF
  uint32_t items = 0;          ///< as many as its kind has (the structure's fields, or 5)
  /// Item k of the line. REQUIRES: k < items.
  ItemView Item(uint32_t k) const {
    const uint32_t from = k == 0 ? 0 : ends_[k - 1] + 1;
    ItemView v;
    v.text = text + from;
    v.length = ends_[k] - from;
    v.escaped = (escaped_[k >> 3] >> (k & 7)) & 1;
    return v;
  }

  /// The reader's item table: the offset of each item's "|" within the line, and a bit per item
  /// that holds an escape.
  const uint32_t* ends_ = nullptr;    ///< the offset of each item's "|"
  const uint8_t* escaped_ = nullptr;  ///< a bit per item: it holds an escape
};

/// How an item's value is coded, on top of the escape code every item gets; the reader passes
/// the writer's flags (an item carries no mark of its form). Digits never go with the others.
enum ItemCoding : unsigned {
  kItemPlain = 0,
  kItemEnciphered = 1,  ///< the enciphered block under the library key
  kItemBase64 = 2,      ///< Base64 text (over the block, when both are set)
  kItemDigits = 4,      ///< the digit code of the 4X operations
};

/// What DecodeItem made of an item.
enum class DecodeResult : uint8_t {
  kDecoded,   ///< the value is in the room, *length bytes
  kTooSmall,  ///< the room is shorter than the value: *length is the size it needs; room untouched
  kInvalid,   ///< the item is no value of that coding (a bad escape, Base64 or block)
  kNoMemory,  ///< no scratch room could be had for a coded stage
};

/// Decodes item's value, undoing the escape code and then the codings of flags (Base64, the
/// block, or the digit code), into room[0, capacity): its length in *length. Nothing is written
/// into room unless the whole value fits. A digit-coded item's last group of fewer than three
/// digits stands for no byte and is left out, as the message's 4X reads leave it.
VIVOZUZAR_API DecodeResult DecodeItem(const ItemView& item, unsigned flags, unsigned char* room,
                                      uint32_t capacity, uint32_t* length);

/// As DecodeItem, into value, grown to the size the value needs (so never kTooSmall): for callers
/// that keep one room for every item. Throws std::bad_alloc as the vector does.
inline DecodeResult DecodeItem(const ItemView& item, unsigned flags,
                               std::vector<unsigned char>& value, uint32_t* length) {
  DecodeResult r =
      DecodeItem(item, flags, value.data(), static_cast<uint32_t>(value.size()), length);
  if (r != DecodeResult::kTooSmall) return r;
  value.resize(*length);
  return DecodeItem(item, flags, value.data(), static_cast<uint32_t>(value.size()), length);
}

/// The refusal of an item of a checked line (line, from 0; field, the item's field) whose text is
/// no value of the codings of flags (DecodeItem gave kInvalid), or that the line does not hold, as
/// one line in the words of DescribeMessageShape, e.g.
///   malformed message: line 3, field 101: the item cannot be read with the library key and Base64
/// Writes at most size bytes, zero-terminated when size > 0; returns the whole line's length.
VIVOZUZAR_API uint32_t DescribeItemFault(uint32_t line, uint16_t field, unsigned flags, char* out,
                                         uint32_t size);

/// The value of a return header's number (the return number, the total), an item the reader has
/// checked to be a signed 32-bit decimal.
VIVOZUZAR_API int32_t HeaderNumber(const ItemView& item);

/// The reader of whole messages in pieces: it checks each line as it comes and hands out the
/// lines and their items as views, without copying them (above).
class VIVOZUZAR_API CMessageReader {
 public:
  /// Reads messages of kind whose lines hold the fields of structure, the dictionary's own record
  /// of it (CQdDict2::GetStructInfoNoMapping); the record must outlive the reader.
  CMessageReader(const tagQDSTRUCT_INFO& structure, MessageKind kind);
  ~CMessageReader();
  CMessageReader(const CMessageReader&) = delete;
  CMessageReader& operator=(const CMessageReader&) = delete;

  /// The next n bytes of the text. The piece must stay as it is until Next has answered false
  /// after it (the lines within it are handed out as views into it); from then on the reader holds
  /// nothing of it, so a read loop may reuse one buffer. False once a fault is found (Shape), or
  /// when no room can be had for a straddling line (OutOfMemory); but a request refused for its
  /// lines takes the rest of the text, to count them for its refusal.
  bool Feed(const char* piece, uint32_t n);
  /// The text has ended: a last line without its CR LF is checked and handed out.
  bool Finish();
  /// The next checked line into *line; false when there is none yet (feed more, or finish), at
  /// the end of the text and after a fault.
  bool Next(LineView* line);
  /// As Next, the line checked but not handed out: for a reader that only checks or counts the
  /// lines, which allocates nothing for their items.
  bool Skip();

  /// The check so far: kNone while no fault is found. Once Finish has been called and every line
  /// taken, lines and textLength are the text's, as CheckMessageShape gives them.
  const MessageShape& Shape() const { return shape_; }
  /// Whether the reading stopped because no room could be had for a line that straddles pieces.
  bool OutOfMemory() const { return noMemory_; }
  /// The refusal of the fault as one line, as DescribeMessageShape words it; 0 without a fault.
  /// Writes at most size bytes, zero-terminated when size > 0; returns the whole line's length.
  uint32_t Describe(char* out, uint32_t size) const;

 private:
  bool Advance(LineView* line);
  bool AfterText(const char* rest, uint32_t left);
  void EndOfText();
  void StartCounting(uint32_t n, bool textEnds);
  void SettleCount();
  bool TakeFrom(const char* text, uint32_t n, bool textEnds, LineView* line);
  void ReleasePiece();
  const char* PieceZero();
  void NoteInput(const char* bytes, uint32_t n);
  void ScanForLf(const char* bytes, uint32_t n, uint64_t offset);
  void StartHint(uint64_t from);
  void SettleHint();
  bool TakeLine(const char* text, uint32_t n, bool textEnds, LineView* line);
  bool CheckLine(const char* text, uint32_t n, bool textEnds);
  bool CheckHeader(const char* text, const uint32_t* bars);
  bool CheckNumber(const char* text, uint32_t column, uint32_t from, uint32_t to);
  bool Fail(ShapeFault fault, uint32_t column, uint32_t at, const char* line, uint32_t n);
  bool Keep(const char* bytes, uint32_t n);
  bool ZerosOnly(const char* bytes, uint32_t n, uint64_t offset);
  void CountLines(const char* bytes, uint32_t n);
  bool ItemTable();

  const tagQDSTRUCT_INFO& structure_;
  MessageKind kind_;
  MessageShape shape_;
  // The piece being read: its bytes, how far, and the offset of its first byte in the text.
  const char* piece_ = nullptr;
  uint32_t pieceLength_ = 0;
  uint32_t at_ = 0;
  uint64_t pieceOffset_ = 0;
  // The piece's first zero byte, looked for once per piece.
  const char* zero_ = nullptr;
  bool zeroKnown_ = false;
  // A line begun in an earlier piece, put together here (roomUsed_ > 0, or a pending CR).
  char* room_ = nullptr;
  uint32_t roomUsed_ = 0;
  uint32_t roomSize_ = 0;
  bool pendingCr_ = false;   // the kept bytes end in a CR whose LF may begin the next piece
  uint32_t heldInRoom_ = 0;  // the bytes the room held for the line last taken
  // The faulty line, kept for Describe.
  char* faulty_ = nullptr;
  uint32_t faultyLength_ = 0;
  uint64_t faultyOffset_ = 0;
  // The item table of the line last checked (allocated by the first Next).
  uint32_t* ends_ = nullptr;
  uint8_t* escaped_ = nullptr;
  bool views_ = false;
  // Where the reading stands: the next line's number and offset.
  uint32_t line_ = 0;
  uint64_t lineOffset_ = 0;
  bool textEnded_ = false;  // a zero byte ended the text: only zero bytes may follow
  uint64_t zeroAt_ = 0;     // its offset
  // The hint of a fault, settled at Finish: the first line feed without a CR from the fault's
  // line on, and the last four bytes of all input.
  bool hinting_ = false;
  bool lfFound_ = false;
  uint64_t lfAt_ = 0;
  char prevByte_ = 0;
  uint32_t last4_ = 0;
  uint64_t fed_ = 0;
  bool finished_ = false;  // Finish was called
  bool done_ = false;      // no line is left to hand out
  bool noMemory_ = false;
  // A request's second line: the rest of the text is only counted, for the refusal.
  bool counting_ = false;
  uint32_t countedLines_ = 0;
  bool countedOpen_ = false;
};

/// The dictionary column that the displayed column shows in structure structID, as the message
/// reads it through dict's mapping; the column itself where the mapping leaves it alone.
VIVOZUZAR_API uint16_t DictionaryColumn(const CQdDict& dict, uint16_t structID, uint16_t column);

}  // namespace vz
