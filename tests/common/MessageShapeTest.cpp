// The shape check of a received message: each text is checked from a heap copy of exactly its
// length, so a read past the length given is a sanitizer and valgrind error.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/MessageShape.h"
#include "dict/QdDict.h"
#include "tests/support/ShapeStructures.h"

using vz::CheckMessageShape;
using vz::DescribeMessageShape;
using vz::LineEndHint;
using vz::MessageKind;
using vz::MessageShape;
using vz::ShapeFault;

namespace {

using shape_test::kAnswer;
using shape_test::kRequest;

// Keeps the located fault beside the sentence built from it, so that a table row can compare both
// from one call of Check.
struct Checked {
  MessageShape shape;
  std::string refusal;
};

// The check and its refusal, both over a copy that ends where the text does.
Checked Check(const std::string& text, MessageKind kind) {
  // Empty text becomes a null pointer with length 0, so both calls below also run without any byte
  // they could read.
  std::unique_ptr<char[]> copy(text.empty() ? nullptr : new char[text.size()]);
  // The guard is needed because memcpy must not be given a null pointer, even for a size of 0.
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  const uint32_t length = static_cast<uint32_t>(text.size());
  // Rows of kAnswer have 4 items and the line of kRequest has 2, as the refusals expected below
  // say; the 5 items of a return header belong to neither.
  const tagQDSTRUCT_INFO& structure = kind == MessageKind::kAnswer ? kAnswer : kRequest;
  Checked out;
  out.shape = CheckMessageShape(copy.get(), length, structure, kind);
  // A null buffer of size 0 makes this a measuring call: it gives the length of the refusal
  // without its terminator. It gets the same exact-length copy, so quoting from the text, such as
  // the "Q3" of a next-page field, is held to the same bounds as the check.
  const uint32_t needed = DescribeMessageShape(out.shape, copy.get(), length, nullptr, 0);
  // The one extra byte is for the terminator. The filler is not zero, so the '\0' looked for at
  // line[needed] must come from the call and not from the string's own initial bytes.
  std::string line(needed + 1, '\x7F');
  EXPECT_EQ(DescribeMessageShape(out.shape, copy.get(), length, &line[0], needed + 1), needed);
  EXPECT_EQ(line[needed], '\0');
  // Drops the terminator, which would otherwise count as a character when the refusal is compared.
  // For a message without fault needed is 0 and the result is the empty string.
  line.resize(needed);
  out.refusal = line;
  return out;
}

// Eleven bytes long, so a row put after it begins at offset 11, and the offsets expected below
// build on that. Its total of 2 is not held against the rows that follow: texts with one row or
// none behind it pass as well.
const std::string kHeader = "0|ok|2|||\r\n";

TEST(MessageShape, TakesWholeAnswersAndRequests) {
  struct Case {
    const char* name;
    MessageKind kind;
    std::string text;
    // Counts the header too: an answer of two rows has 3 lines. A last line without its CR LF
    // counts like the others.
    uint32_t lines;
  } cases[] = {
      {"answer of two rows", MessageKind::kAnswer, kHeader + "a|b|c|d|\r\n|||\\s\\\\|\r\n", 3},
      {"last row without its CR LF", MessageKind::kAnswer, kHeader + "a|b|c|d|", 2},
      {"header alone, without its CR LF", MessageKind::kAnswer, "0|ok|0|||", 1},
      {"header numbers at their limits", MessageKind::kAnswer,
       "-2147483648||2147483647|101=x&105=y|P|\r\n", 1},
      {"zero bytes after the text", MessageKind::kAnswer, kHeader + std::string("\0\0", 2), 1},
      {"values at their limits", MessageKind::kAnswer,
       "0|" + std::string(65534, 'm') + "|1|||\r\n" + std::string(65535, 'v') + "|\\s||\\\\|", 2},
      {"request", MessageKind::kRequest, "S8F3\\r|8800123456|\r\n", 1},
      {"request without its CR LF", MessageKind::kRequest, "||", 1},
  };
  for (const Case& c : cases) {
    const Checked got = Check(c.text, c.kind);
    EXPECT_EQ(got.shape.fault, ShapeFault::kNone) << c.name << ": " << got.refusal;
    EXPECT_EQ(got.shape.lines, c.lines) << c.name;
    EXPECT_EQ(got.refusal, "") << c.name;
  }
}

// The offset points at the byte where the fault shows, which depends on the fault. A short row
// "1|2|" after the 11-byte header is reported at 15, its CR, where the third item is missing.
// Twenty nines as the return number are reported at 9, since nine of them still fit in 32 bits and
// the tenth does not. A request of several lines is reported at the start of its second line, 6
// for "a|b|\r\n".
TEST(MessageShape, NamesTheFirstFaultWhereItIs) {
  // One byte more than an item value can hold. Behind the header its last byte is at 11 + 65535,
  // which is the offset expected for it.
  const std::string longValue(65536, 'A');
  struct Case {
    const char* name;
    MessageKind kind;
    // Texts with a zero byte inside are built with an explicit length, because a string made from
    // the bare literal would end at that zero and the case would test a shorter text.
    std::string text;
    ShapeFault fault;
    uint32_t line, column, offset;
    std::string refusal;
  } cases[] = {
      {"empty text", MessageKind::kAnswer, "", ShapeFault::kEmpty, 0, 0, 0,
       "malformed message: it is empty"},
      {"only zero bytes", MessageKind::kAnswer, std::string("\0\0", 2), ShapeFault::kEmpty, 0, 0, 0,
       "malformed message: it is empty"},
      {"LF line ends", MessageKind::kAnswer, "0|ok|1|||\n1|2|3|4|\n", ShapeFault::kControlByte, 0,
       5, 9,
       "malformed message: line 0 holds the control byte 0x0A at offset 9 (hint: its lines end in "
       "LF only; a message's lines end in CR LF)"},
      {"LF after the last line", MessageKind::kAnswer, kHeader + "1|2|3|4|\r\n\n",
       ShapeFault::kControlByte, 2, 0, 21,
       "malformed message: line 2 holds the control byte 0x0A at offset 21 (hint: the file ends "
       "with a line break (LF) after its last \"|\"; a message's lines end in CR LF and nothing "
       "follows the last one)"},
      {"empty line after the last", MessageKind::kAnswer, kHeader + "1|2|3|4|\r\n\r\n",
       ShapeFault::kItemCount, 2, 0, 21,
       "malformed message: line 2 has 0 items, structure 15 has 4 (hint: the file ends with an "
       "empty line (CR LF) after its last line; nothing follows the CR LF of a message's last "
       "line)"},
      {"a lone CR", MessageKind::kAnswer, kHeader + "1|2\r|3|4|", ShapeFault::kControlByte, 1, 1,
       14, "malformed message: line 1 holds the control byte 0x0D at offset 14"},
      {"row of another structure", MessageKind::kAnswer, kHeader + "1|2|3|4|5|6|\r\n",
       ShapeFault::kItemCount, 1, 6, 23,
       "malformed message: line 1 has 6 items, structure 15 has 4"},
      {"row too short", MessageKind::kAnswer, kHeader + "1|2|\r\n", ShapeFault::kItemCount, 1, 2,
       15, "malformed message: line 1 has 2 items, structure 15 has 4"},
      {"header of four items", MessageKind::kAnswer, "0|ok|1||\r\n", ShapeFault::kItemCount, 0, 4,
       8, "malformed message: line 0 has 4 items, a return header has 5"},
      {"last line cut inside an item", MessageKind::kAnswer, kHeader + "1|2|3",
       ShapeFault::kUnclosedItem, 1, 2, 16,
       "malformed message: line 1 ends inside an item (no closing \"|\")"},
      {"text cut by a zero byte", MessageKind::kAnswer, kHeader + std::string("1|2\0|3|4|", 9),
       ShapeFault::kUnclosedItem, 1, 1, 14,
       "malformed message: line 1 ends inside an item (no closing \"|\")"},
      {"bytes after the terminating zero", MessageKind::kAnswer, kHeader + std::string("\0junk", 5),
       ShapeFault::kAfterZero, 0, 0, 12,
       "malformed message: byte 0x6A at offset 12 follows the text's terminating zero at 11"},
      {"invalid escape in a row", MessageKind::kAnswer, kHeader + "1|2|\\q|4|\r\n",
       ShapeFault::kBadEscape, 1, 2, 15,
       "malformed message: line 1, field 405: the item cannot be read (invalid escape code)"},
      {"lone backslash before the bar", MessageKind::kAnswer, "0|\\|1|||", ShapeFault::kBadEscape,
       0, 1, 2, "malformed message: header item 1 cannot be read"},
      {"value past 65535 bytes", MessageKind::kAnswer, kHeader + longValue + "|2|3|4|\r\n",
       ShapeFault::kValueTooLong, 1, 0, 11 + 65535,
       "malformed message: line 1, item 0 holds more than 65535 bytes, the most an item value can "
       "hold"},
      {"header text past 65534 bytes", MessageKind::kAnswer,
       "0|" + std::string(65535, 'm') + "|1|||", ShapeFault::kValueTooLong, 0, 1, 2 + 65534,
       "malformed message: header item 1 holds more than 65534 bytes, the most a header text can "
       "hold"},
      {"return number beyond 32 bits", MessageKind::kAnswer, "99999999999999999999|ok|1|||",
       ShapeFault::kNumberTooWide, 0, 0, 9,
       "malformed message: the header's return number 99999999999999999999 is beyond 32 bits"},
      {"total one past its limit", MessageKind::kAnswer, "0||-2147483649|||",
       ShapeFault::kNumberTooWide, 0, 2, 13,
       "malformed message: the header's total -2147483649 is beyond 32 bits"},
      {"total no number", MessageKind::kAnswer, "0|ok|1x\x7F|||", ShapeFault::kNotANumber, 0, 2, 6,
       "malformed message: the header's total \"1x\\x7F\" is no number"},
      {"return number only a sign", MessageKind::kAnswer, "-|ok|1|||", ShapeFault::kNumberEmpty, 0,
       0, 0, "malformed message: the header's return number is empty"},
      {"next page without its P", MessageKind::kAnswer, "0|ok|1||Q3|", ShapeFault::kNextPageMarker,
       0, 4, 8, "malformed message: the next-page field \"Q3\" does not begin with P"},
      {"request of three lines", MessageKind::kRequest, "a|b|\r\nc|d|\r\ne|",
       ShapeFault::kRequestLines, 1, 0, 6,
       "malformed message: a request is one line, this one has 3"},
      {"request of another structure", MessageKind::kRequest, "a|b|c|\r\n", ShapeFault::kItemCount,
       0, 3, 6, "malformed message: line 0 has 3 items, structure 14 has 2"},
      {"garbage", MessageKind::kAnswer, "\x89PNG\r\n\x1A\nIHDR", ShapeFault::kItemCount, 0, 0, 4,
       "malformed message: line 0 has 0 items, a return header has 5 (hint: its lines end in LF "
       "only; a message's lines end in CR LF)"},
  };
  for (const Case& c : cases) {
    const Checked got = Check(c.text, c.kind);
    // The position is compared apart from the sentence because many refusals do not print the
    // offset or the column, and a wrong one would go unnoticed there.
    EXPECT_EQ(got.shape.fault, c.fault) << c.name;
    EXPECT_EQ(got.shape.line, c.line) << c.name;
    EXPECT_EQ(got.shape.column, c.column) << c.name;
    EXPECT_EQ(got.shape.offset, c.offset) << c.name;
    EXPECT_EQ(got.refusal, c.refusal) << c.name;
  }
}

// The return value stays the full length even when the text is cut, which is how a caller can tell
// that its buffer was too small.
TEST(MessageShape, RefusalIsCutToTheBufferAndAlwaysTerminated) {
  const std::string text = kHeader + "1|2|\r\n";
  const MessageShape shape = CheckMessageShape(text.data(), static_cast<uint32_t>(text.size()),
                                               kAnswer, MessageKind::kAnswer);
  const std::string whole = "malformed message: line 1 has 2 items, structure 15 has 4";
  // Room for 11 characters and the terminator, so the refusal is cut to "malformed m".
  char out[12];
  // With no zero in the buffer beforehand, a terminator found afterwards was written by the call.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(
      DescribeMessageShape(shape, text.data(), static_cast<uint32_t>(text.size()), out, sizeof out),
      whole.size());
  // Reading out as a C string relies on the terminator within its 12 bytes; the comparison then
  // shows that the cut gives up one character for it and no more.
  EXPECT_EQ(std::string(out), whole.substr(0, sizeof out - 1));
}

}  // namespace
