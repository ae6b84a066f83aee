/// \file
/// The shape of a received message, checked once before it is read: whether a text is a whole
/// answer or request of one structure, so that a reader can refuse a malformed capture in one
/// line instead of reading values under the wrong field numbers or stopping after half the rows.
///
/// The grammar checked, within the length given:
///
///     text    = line *( CR LF line ) [ CR LF ] *( zero byte )   (nothing but zero bytes after the
///                                                              first zero byte)
///     line    = *item                     no byte 0x00 to 0x0F stands inside a line
///     item    = *( plain byte | "\" escape letter ) "|"
///
/// - An answer's line 0 is its return header: five items, the return number and the total
///   signed 32-bit decimals, the next-page field empty or beginning with "P". Every further line
///   holds one item per field of the structure.
/// - A request is one line holding one item per field of the structure.
/// - Every item is closed by "|", the last one of the text too; every escape is a backslash and
///   one of the escape code's letters; a value, its escape code undone, holds at most 65535 bytes
///   (lengths of values are 16-bit, and a read cuts a longer one without a word), a text of the
///   return header at most 65534 (it is read as a zero-terminated text into a 16-bit size).
///
/// The check reads only text[0, length), allocates nothing and passes over each byte once (a
/// refusal passes once more, to see how the text's line ends went wrong). It reads neither the
/// values' coded forms (Base64, the cipher, the digit code) nor the mapping: the lines hold the
/// structure's fields in the dictionary's own column order, whatever a mapping shows.
///
/// The first fault in the text's order is the one reported. The hint about line ends looks at
/// the faulty line: a line feed in it, or an empty last line. common/MessageReader.h reads whole
/// messages through the same steps, in pieces; the check here is that reader over one piece.
#pragma once

#include <cstdint>

#include "../lib/Export.h"

struct tagQDSTRUCT_INFO;

namespace vz {

/// What a text is read as.
enum class MessageKind : uint8_t {
  kAnswer,   ///< a return header, then the rows
  kRequest,  ///< one line
};

/// Why a text is refused; kNone when it has the shape of its structure.
enum class ShapeFault : uint8_t {
  kNone,
  kEmpty,           ///< nothing before the first zero byte (or the length is 0)
  kAfterZero,       ///< a byte other than zero follows the text's terminating zero
  kControlByte,     ///< a byte 0x00 to 0x0F inside a line that is not its CR LF
  kUnclosedItem,    ///< the last line ends inside an item: no closing "|"
  kValueTooLong,    ///< a value of more than 65535 bytes (a header text 65534), escapes undone
  kBadEscape,       ///< a backslash without an escape letter after it
  kItemCount,       ///< a line that holds another number of items than its kind has
  kRequestLines,    ///< a request of more than one line
  kNumberEmpty,     ///< a header number (return number, total) with no digits
  kNotANumber,      ///< a header number holding a byte other than a digit after its sign
  kNumberTooWide,   ///< a header number beyond signed 32 bits
  kNextPageMarker,  ///< a next-page field that is not empty and does not begin with "P"
};

/// What a refused text's line ends look like, when they are the likely cause: a capture saved
/// by an editor or a script often ends its lines in LF, or adds a line end after its last line.
enum class LineEndHint : uint8_t {
  kNone,
  kLfOnly,              ///< a line feed without a carriage return before it
  kLfAfterLast,         ///< that line feed is the text's last byte, after its last line
  kEmptyLineAfterLast,  ///< the text ends in CR LF CR LF: an empty line after the last one
};

/// The outcome of CheckMessageShape. The position names the first fault: its line (from 0), its
/// column (the item within the line, from 0) and its byte offset from the start of the text.
struct MessageShape {
  ShapeFault fault = ShapeFault::kNone;   ///< the first fault; kNone when the shape is whole
  LineEndHint hint = LineEndHint::kNone;  ///< set only with a fault
  uint32_t line = 0;                      ///< the line at fault, from 0
  uint32_t column = 0;  ///< kItemCount: the items the line holds (the column where it ends)
  uint32_t offset = 0;  ///< the offset of the byte at fault within the text
  /// kItemCount: the items the line's kind has (5 for a return header). Otherwise 0.
  uint32_t expected = 0;
  /// The lines of the text: without a fault all of them (an answer's header and rows, a
  /// request's 1); with kRequestLines all of them as well; otherwise those seen.
  uint32_t lines = 0;
  /// The bytes before the first zero byte, or the length given; set once the check has come to
  /// the text's end (without a fault, and with kEmpty and kAfterZero), else 0.
  uint32_t textLength = 0;
  uint16_t structID = 0;  ///< the structure checked against
  uint8_t byte = 0;       ///< kControlByte, kAfterZero: the byte at fault
  uint16_t field = 0;     ///< the field of the row's item at fault; 0 on a return header
  MessageKind kind = MessageKind::kAnswer;  ///< the kind checked as
};

/// Checks text[0, length) against structure, the dictionary's own record of it (unmapped:
/// CQdDict2::GetStructInfoNoMapping), as a message of the given kind.
/// REQUIRES: text is not null when length > 0.
VIVOZUZAR_API MessageShape CheckMessageShape(const char* text, uint32_t length,
                                             const tagQDSTRUCT_INFO& structure, MessageKind kind);

/// Writes the refusal of shape, a fault of text[0, length) that CheckMessageShape reported, as
/// one line beginning "malformed message: " and ending in the hint when there is one, e.g.
///     malformed message: line 1 has 10 items, structure 13 has 8
/// The line quotes a header number or next-page field as the text holds it, with bytes below
/// 0x20 and 0x7F as `\xNN`. Writes at most size bytes, always zero-terminated when size > 0.
/// Returns the length of the whole line without its terminator (0 for kNone), so that a caller
/// whose buffer was short can ask again with that length + 1.
VIVOZUZAR_API uint32_t DescribeMessageShape(const MessageShape& shape, const char* text,
                                            uint32_t length, char* out, uint32_t size);

}  // namespace vz
