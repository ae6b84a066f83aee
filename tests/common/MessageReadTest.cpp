// Reading a message: lines, items by column and by field number, numbers, and the bounds of a
// received text.
#include <string>

#include "tests/support/Hex.h"
#include "tests/support/MessageFixture.h"

namespace {

// A received message: the bytes as given, bound with their length (no terminator added).
class Received : public MessageTest {
 protected:
  TestMessage& Bind(const std::string& bytes, uint16_t structID = 5) {
    buf = Buffer(bytes.size());
    bytes.copy(buf.data(), bytes.size());
    EXPECT_EQ(msg.CreateStructToRead(structID, buf.data(), buf.size()), 0);
    return msg;
  }
  Buffer buf{0};
  TestMessage msg{&dict};
};

const std::string kAnswer = std::string("0|ok|2|||\r\n") + "a1|b1|\r\n" + "a2|b2|\r\n" + '\0';

TEST_F(Received, LinesOfAHeaderAndTwoRows) {
  TestMessage& m = Bind(kAnswer);
  EXPECT_EQ(m.GetLineCount(), 2);
  EXPECT_EQ(m.LinePos(), 11u) << "CreateStructToRead moves to line 1";
  EXPECT_EQ(m.GetLineOffset(0), 0u);
  EXPECT_EQ(m.GetLineOffset(1), 11u);
  EXPECT_EQ(m.GetLineOffset(3), kAnswer.size() - 1) << "the empty end of the text";
  EXPECT_EQ(m.GetLineOffset(4), 0xFFFFFFFFu);
  EXPECT_EQ(m.GetLineAddress(4), nullptr);
  EXPECT_EQ(m.GetLineAddress(2), buf.data() + 19);
  EXPECT_EQ(m.GetContentAddress(), buf.data() + 11);
  EXPECT_EQ(m.GetContentLen(), kAnswer.size() - 11) << "up to the bound length";

  EXPECT_EQ(m.MoveToLine(5), 0);
  EXPECT_EQ(m.LinePos(), kAnswer.size() - 1) << "left after the last separator found";
  EXPECT_EQ(m.MoveToLine(0), 1);
  EXPECT_EQ(m.LinePos(), 0u);

  ASSERT_EQ(m.MoveToLine(1), 1);
  EXPECT_EQ(Item(m, 0), "a1");
  EXPECT_EQ(m.MoveNext(), 1);
  EXPECT_EQ(Item(m, 1), "b2");
  EXPECT_EQ(m.MoveNext(), 1) << "once more, to the empty end";
  EXPECT_EQ(Item(m, 0), "") << "the empty end reads as one empty item";
  EXPECT_EQ(Item(m, 1), "<null>");
  EXPECT_EQ(m.MoveNext(), 0);
  EXPECT_EQ(Item(m, 0, 0), "0") << "line 0 at offset 0 whatever linePos is";
}

TEST_F(Received, LineCounts) {
  struct Case {
    std::string text;
    uint16_t count;
  } cases[] = {
      {"", 0},
      {"h|", 0},
      {"h|\r\n", 0},
      {"h|\r\nr|", 1},  // a last row without separator still counts
      {"h|\r\nr|\r\n", 1},
      {"h|\r\nr|\r\n\r\n", 2},
      {"h|\rx|\n", 0},  // a lone carriage return or line feed separates nothing
  };
  for (const Case& c : cases) {
    Bind(c.text + '\0');
    EXPECT_EQ(msg.GetLineCount(), c.count) << Hex(c.text);
  }
  Bind(std::string("h|\r\nr|"));
  EXPECT_EQ(msg.MoveNext(), 0) << "from a last row without separator";
}

TEST_F(Received, NoSeparatorLeavesLinePosAtZero) {
  TestMessage& m = Bind(std::string("x|y|") + '\0');
  EXPECT_EQ(m.LinePos(), 0u);
  EXPECT_EQ(m.GetContentAddress(), nullptr);
  EXPECT_EQ(m.GetContentLen(), 0u);
}

TEST_F(Received, ContentLenCountsToTheBoundLength) {
  TestMessage& m = Bind(std::string("ab\r\nc|\0\0\0\0", 10));
  EXPECT_EQ(m.GetContentLen(), 6u);
}

// The text need not be zero-terminated within the bound length: no search looks past it.
// The bytes sit in a larger array whose tail would be read by an unbounded search.
TEST_F(Received, SearchesStopAtTheBoundLength) {
  std::string bytes = "h|\r\nr1|r2";
  std::string all = bytes + "|\r\nr3|\r\n";
  Buffer big(all.size() + 1);
  all.copy(big.data(), all.size());
  big.bytes[all.size()] = '\0';
  TestMessage m(&dict);
  ASSERT_EQ(m.CreateStructToRead(5, big.data(), static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(m.GetLineCount(), 1);
  EXPECT_EQ(m.GetLineOffset(2), 0xFFFFFFFFu);
  EXPECT_EQ(Item(m, 0), "r1");
  EXPECT_EQ(Item(m, 1), "r2") << "the unterminated last item ends at the bound length";
  EXPECT_EQ(Item(m, 2), "<null>");
  EXPECT_EQ(m.MoveNext(), 0);
  EXPECT_EQ(m.GetContentLen(), bytes.size() - 4);
}

// An item that the bound length ends, or that is closed just before it, reads whole at every
// length after the item read before it: the reads that look 16 characters ahead take no byte
// after the bound length (under the sanitizer a look past it fails the test).
TEST_F(Received, ItemsAtTheBoundLengthReadWhole) {
  const std::string digits = "12345678901234567890";
  for (size_t k = 0; k <= digits.size(); ++k) {
    for (const bool closed : {false, true}) {
      const std::string item = digits.substr(0, k);
      TestMessage& m = Bind("h|\r\nab|" + item + (closed ? "|" : ""));
      EXPECT_EQ(Item(m, 0), "ab");
      EXPECT_EQ(Item(m, 1), item) << k << " closed " << closed;
      EXPECT_EQ(Item(m, 0), "ab");
      unsigned char bytes[32];
      uint16_t len = 0;
      EXPECT_EQ(m.GetItemBinaryValue(1, sizeof bytes, bytes, &len, 0, 0), 1);
      EXPECT_EQ(Bytes(bytes, len), item) << k << " closed " << closed;
      EXPECT_EQ(Item(m, 0), "ab");
      const int32_t number = m.GetItemLongValue(1);  // read at every length, checked where it fits
      if (k <= 9) {
        EXPECT_EQ(number, k ? std::stoi(item) : 0) << k << " closed " << closed;
      }
    }
  }
}

// A column beyond the items of a line is not found in the next row.
TEST_F(Received, ColumnBeyondTheLineIsNotFound) {
  TestMessage& m = Bind(kAnswer);
  EXPECT_EQ(Item(m, 2), "<null>");
  EXPECT_EQ(Item(m, 3), "<null>");
  EXPECT_EQ(m.GetItemLongValue(2), -1);
  EXPECT_EQ(Item(m, 5, 0), "<null>");
}

TEST_F(Received, TextReadsCutAndTerminate) {
  TestMessage& m = Bind(std::string("h|\r\nabcdef|x\\sy|\r\n") + '\0');
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(m.GetItemValue(0, out, 1), nullptr);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_STREQ(m.GetItemValue(0, out, 4), "abc");
  EXPECT_STREQ(m.GetItemValue(1, out, sizeof out), "x|y");
  EXPECT_EQ(m.GetItemValue(0, nullptr, 8), nullptr);
  EXPECT_EQ(m.GetItemValue(0, out, 0), nullptr);

  unsigned char bytes[4];
  uint16_t len = 99;
  EXPECT_EQ(m.GetItemBinaryValue(0, 4, bytes, &len, 0, 0), 1);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(Bytes(bytes, 4), "abcd");
  len = 99;
  EXPECT_EQ(m.GetItemBinaryValue(0, 0, bytes, &len, 0, 0), 0);
  EXPECT_EQ(m.GetItemBinaryValue(7, 4, bytes, &len, 0, 0), 0);
  EXPECT_EQ(len, 99) << "a failed read leaves the length";
  EXPECT_EQ(Bytes(bytes, 4), std::string(4, '\0')) << "and the output zero-filled";
}

TEST_F(Received, InvalidEscapeCannotBeRead) {
  TestMessage& m = Bind(std::string("h|\r\na\\qb|c\\|\r\n") + '\0');
  EXPECT_EQ(Item(m, 0), "<null>");
  unsigned char bytes[8];
  uint16_t len = 0;
  EXPECT_EQ(m.GetItemBinaryValue(0, 8, bytes, &len, 0, 0), 0);
  EXPECT_EQ(Item(m, 1), "<null>") << "a lone backslash before the terminator";
}

TEST_F(Received, NumberReads) {
  TestMessage& m = Bind(std::string("h|\r\n-12|abc|300| 7x|4294967297||+5|\r\n") + '\0', 7);
  struct Case {
    uint16_t column;
    int32_t asLong;
    uint8_t asFlag;
  } cases[] = {
      {0, -12, 244}, {1, 0, 0}, {2, 300, 44}, {3, 7, 7},
      {4, 1, 1},     {5, 0, 0}, {6, 5, 5},    {7, -1, 255},  // missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.GetItemLongValue(c.column), c.asLong) << c.column;
    EXPECT_EQ(m.GetItemFlagValue(c.column), c.asFlag) << c.column;
  }
  // Structure 7 lists 10, 11, 12, 13, 14.
  EXPECT_EQ(m.GetItemLongValueFromID(10), -12);
  EXPECT_EQ(m.GetItemFlagValueFromID(12), 44);
  EXPECT_EQ(m.GetItemLongValueFromID(15), -1) << "field not in the structure";
  EXPECT_EQ(m.GetItemFlagValueFromID(15), 255);
}

TEST_F(Received, ReadsByFieldNumber) {
  TestMessage& m = Bind(std::string("h|\r\nv10|v13|\r\n") + '\0');  // structure 5: 10, 13
  EXPECT_EQ(ItemByField(m, 13), "v13");
  EXPECT_EQ(ItemByField(m, 10), "v10");
  EXPECT_EQ(ItemByField(m, 11), "<null>");
  unsigned char bytes[8];
  uint16_t len = 0;
  EXPECT_EQ(m.GetItemBinaryValueFromID(13, 8, bytes, &len, 0, 0), 1);
  EXPECT_EQ(Bytes(bytes, len), "v13");

  CQdCommon noStruct;
  ASSERT_EQ(noStruct.CreateNoDict(buf.data(), buf.size()), 0);
  EXPECT_EQ(ItemByField(noStruct, 10), "<null>");
  EXPECT_EQ(noStruct.GetItemLongValueFromID(10), -1);
  EXPECT_EQ(Item(noStruct, 0), "h") << "by column works without a structure";
}

TEST_F(Received, CodedReadsUndoTheirStages) {
  TestMessage& m = Bind(std::string("h|\r\nYWJj|\r\n") + '\0');
  char out[16];
  // Base64 undone, but "abc" is no enciphered block (not a multiple of 8 bytes).
  EXPECT_EQ(m.GetItemValue(0, out, sizeof out, 1), nullptr);
  unsigned char bytes[16];
  uint16_t len = 0;
  EXPECT_EQ(m.GetItemBinaryValue(0, 16, bytes, &len, 0, 1), 1);
  EXPECT_EQ(Bytes(bytes, len), "abc");
  EXPECT_EQ(m.GetItemBinaryValue(0, 16, bytes, &len, 0, 0), 1);
  EXPECT_EQ(Bytes(bytes, len), "YWJj");
}

TEST_F(Received, LongItemIsCutThroughScratch) {
  // An item longer than the inline scratch and than the output.
  const std::string value(5000, 'v');
  TestMessage& m = Bind("h|\r\n" + value + "|\r\n" + '\0');
  std::string out(3000, '#');
  uint16_t len = 0;
  ASSERT_EQ(m.GetItemBinaryValue(0, 3000, reinterpret_cast<unsigned char*>(&out[0]), &len, 0, 0),
            1);
  EXPECT_EQ(len, 3000);
  EXPECT_EQ(out, std::string(3000, 'v'));
}

}  // namespace
