// Binding a message and appending items and lines: the text format byte for byte and the
// boundary arithmetic of the fatal codes.
#include <string>
#include <vector>

#include "common/MessageErrors.h"
#include "tests/support/Hex.h"
#include "tests/support/MessageFixture.h"

using vz::kQdErrBase64;
using vz::kQdErrBufferOverflow;
using vz::kQdErrCipher;
using vz::kQdErrEscape;
using vz::kQdErrNoField;
using vz::kQdErrTooLong;

namespace {

using MessageWrite = MessageTest;

// Appending does not hold a line to the structure's field count: structure 5 has two fields, yet
// the second line takes six items. An item costs its escaped bytes plus one "|", and a line end
// costs the two bytes "\r\n".
TEST_F(MessageWrite, AppendsItemsAndLinesInTheTextFormat) {
  Buffer buf(256);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(5, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetUsedBufferLen(), 1u);  // nothing written yet: the text is the bare terminator
  ASSERT_EQ(m.AddItemValue("12"), 1);
  ASSERT_EQ(m.AddItemValue("A|B"), 1);
  ASSERT_EQ(m.AddLine(), 1);
  ASSERT_EQ(m.AddItemValue(""), 1);
  ASSERT_EQ(m.AddItemLongValue(-5), 1);
  ASSERT_EQ(m.AddItemFlagValue(255), 1);
  // INT32_MIN is written as a subtraction because 2147483648 does not fit an int. At 11 characters
  // it is the longest number an item can hold.
  ASSERT_EQ(m.AddItemLongValue(-2147483647 - 1), 1);
  ASSERT_EQ(m.AddItemFlagValue(0), 1);
  // The zero in the middle shows that the length argument, not a terminator, ends a binary value.
  // Five of the seven bytes are escaped into two characters each, while 0x10 and 0xB5 pass
  // unchanged, so the item takes 12 characters before its "|".
  const unsigned char raw[] = {'\r', '\n', 0, '\\', 0x0F, 0x10, 0xB5};
  ASSERT_EQ(m.AddItemBinaryValue(raw, sizeof raw, 0, 0), 1);
  ASSERT_EQ(m.AddLine(), 1);
  const std::string want =
      std::string("12|A\\sB|\r\n|-5|255|-2147483648|0|") + "\\r\\n\\0\\\\\\f\x10\xB5|\r\n";
  EXPECT_EQ(Text(m), want) << Hex(Text(m));
  EXPECT_EQ(buf.At(want.size()), '\0');
  EXPECT_EQ(buf.At(want.size() + 1), '#') << "nothing is written past the terminator";
  // The used length counts the terminator: the text has 47 characters, so 48 bytes are in use.
  EXPECT_EQ(m.GetUsedBufferLen(), want.size() + 1);
}

// A null pointer counts as empty text and is not refused, so the item still takes its "|" and
// later columns keep their places.
TEST_F(MessageWrite, NullTextAppendsAnEmptyItem) {
  Buffer buf(16);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.AddItemValue(nullptr), 1);
  EXPECT_EQ(Text(m), "|");
}

TEST_F(MessageWrite, BindingAndGetters) {
  Buffer buf(32);
  CQdCommon m(&dict, nullptr, 77);
  EXPECT_EQ(m.GetDict(), &dict);
  // A dictionary alone gives a message no fields. Until a structure is bound the count is 0, and
  // an index out of range yields field number 0 instead of failing, as index 3 of three fields
  // does further down.
  EXPECT_EQ(m.GetFieldNum(), 0);
  EXPECT_EQ(m.GetFieldID(0), 0);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructID(), 4);
  EXPECT_EQ(m.GetStructInfo(), dict.GetStructInfo(4));
  EXPECT_EQ(m.GetBufferAddress(), buf.data());
  EXPECT_EQ(m.GetMaxBufferLen(), 32u);
  EXPECT_EQ(m.GetFieldNum(), 3);
  EXPECT_EQ(m.GetFieldID(2), 12);
  EXPECT_EQ(m.GetFieldID(3), 0);
  EXPECT_EQ(m.GetFieldInfo(11), dict.GetFieldInfo(11));
  EXPECT_EQ(buf.At(0), '#') << "binding does not touch the buffer";

  // Copying a message copies the binding and not the text: both objects then point at the same
  // caller-owned buffer, so a write through one changes the bytes the other refers to.
  CQdCommon copy(m);
  EXPECT_EQ(copy.GetBufferAddress(), buf.data());
  EXPECT_EQ(copy.GetStructInfo(), m.GetStructInfo());

  CQdCommon none;
  EXPECT_EQ(none.GetFieldInfo(11), nullptr);
  EXPECT_EQ(none.CreateStruct(4, buf.data(), buf.size()), -1) << "no dictionary";
  EXPECT_EQ(none.GetMaxBufferLen(), 0u);
}

// There are two kinds of refusal. A null buffer or zero length is rejected before anything
// changes, so the earlier binding survives. An unknown structure number drops the earlier binding
// and leaves the message unbound.
TEST_F(MessageWrite, CreationRefusals) {
  Buffer buf(32);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.CreateStruct(4, nullptr, 32), -1);
  EXPECT_EQ(m.CreateStruct(4, buf.data(), 0), -1);
  EXPECT_EQ(m.GetMaxBufferLen(), 32u) << "refused for its arguments: nothing changes";
  EXPECT_EQ(m.GetStructID(), 4);
  EXPECT_EQ(m.CreateNoDict(nullptr, 8), -1);
  EXPECT_EQ(m.CreateNoDict(buf.data(), 0), -1);
  // A successful CreateNoDict would have set the structure number to 0, so the 4 shows that the
  // refused calls kept the old binding.
  EXPECT_EQ(m.GetStructID(), 4);

  EXPECT_EQ(m.CreateStruct(99, buf.data(), buf.size()), -1) << "unknown structure";
  EXPECT_EQ(m.GetMaxBufferLen(), 0u);
  EXPECT_EQ(m.GetStructID(), 0);
  EXPECT_EQ(m.GetStructInfo(), nullptr);
  EXPECT_EQ(m.GetBufferAddress(), nullptr);
}

// Items and lines are appended by position, so they need neither a dictionary nor a structure.
// Only calls that name a field number depend on one.
TEST_F(MessageWrite, CreateNoDictBindsWithoutAStructure) {
  Buffer buf(32);
  CQdCommon m;
  ASSERT_EQ(m.CreateNoDict(buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructID(), 0);
  EXPECT_EQ(m.GetFieldNum(), 0);
  EXPECT_EQ(m.AddItemValue("x"), 1);
  EXPECT_EQ(m.AddLine(), 1);
  EXPECT_EQ(Text(m), "x|\r\n");
}

// The record found for a structure number is kept only while it comes from the bound
// dictionary: after SetDict the structure is the new dictionary's, at the next operation as at
// the next binding.
TEST_F(MessageWrite, SameStructureAfterSetDictIsLookedUpAgain) {
  CQdDict2 other;
  FillDict(other);
  Buffer buf(32);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructInfo(), dict.GetStructInfo(4));
  m.SetDict(&other);
  EXPECT_EQ(m.GetStructInfo(), other.GetStructInfo(4)) << "found in the new dictionary";
  EXPECT_EQ(m.GetStructID(), 4);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructInfo(), other.GetStructInfo(4));
  EXPECT_NE(other.GetStructInfo(4), dict.GetStructInfo(4));
}

TEST_F(MessageWrite, InitBufferEmptiesTheTextAndClearsTheCodes) {
  Buffer buf(8);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  // Ten characters cannot fit in eight bytes, which leaves a fatal code pending. Without
  // InitBuffer the append of "ab" at the end would be refused as well, although "ab|" fits.
  ASSERT_EQ(m.AddItemValue("abcdefghij"), 0);
  ASSERT_NE(m.GetLastFatalError(), 0u);
  m.InitBuffer();
  EXPECT_EQ(m.GetLastFatalError(), 0u);
  EXPECT_EQ(buf.At(0), '\0');
  EXPECT_EQ(m.GetUsedBufferLen(), 1u);
  EXPECT_EQ(m.GetStructID(), 4);
  EXPECT_EQ(m.AddItemValue("ab"), 1);
}

// Binding does not touch the buffer, so the first write may be the one refused: the refusal
// still leaves the GetUsedBufferLen bytes ending in a zero byte, and touches nothing else.
TEST_F(MessageWrite, RefusedFirstWriteLeavesATerminatedText) {
  const std::string tooLong(65535, 'y');
  struct Case {
    const char* name;
    uint32_t bufferLen;
    // A lambda without captures converts to a plain function pointer, so the long text comes in as
    // an argument instead of being captured.
    int (*write)(CQdCommon&, const std::string&);
  } cases[] = {
      {"fatal 4", 5, [](CQdCommon& m, const std::string&) { return m.AddItemValue("abcdefgh"); }},
      {"fatal 1", 5, [](CQdCommon& m, const std::string&) { return m.AddItemValue("abcd"); }},
      {"fatal 1, AddLine", 2, [](CQdCommon& m, const std::string&) { return m.AddLine(); }},
      {"fatal 6", 8, [](CQdCommon& m, const std::string& t) { return m.AddItemValue(t.c_str()); }},
      {"fatal 1, layout", 4,
       [](CQdCommon& m, const std::string&) { return m.SetItemValue(10, ""); }},
      {"common 600", 8, [](CQdCommon& m, const std::string&) { return m.SetItemValue(13, "x"); }},
  };
  for (const Case& c : cases) {
    Buffer buf(c.bufferLen);
    CQdCommon m(&dict);
    ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
    EXPECT_EQ(c.write(m, tooLong), 0) << c.name;
    EXPECT_EQ(m.GetUsedBufferLen(), 1u) << c.name;
    // The zero is added as a char because a "\0" literal would count as empty text. For bufferLen
    // 5 the buffer must hold one zero byte followed by four untouched "#".
    EXPECT_EQ(buf.str(), '\0' + std::string(c.bufferLen - 1, '#')) << c.name;
  }
}

// Binding again and emptying clear both codes, the read position and the laid-out line.
TEST_F(MessageWrite, RebindingClearsCodesPositionAndOpenedLine) {
  struct Case {
    const char* name;
    void (*rebind)(CQdCommon&, Buffer&);
  } cases[] = {
      {"CreateStruct", [](CQdCommon& m, Buffer& b) { m.CreateStruct(4, b.data(), b.size()); }},
      {"CreateNoDict", [](CQdCommon& m, Buffer& b) { m.CreateNoDict(b.data(), b.size()); }},
      {"InitBuffer", [](CQdCommon& m, Buffer&) { m.InitBuffer(); }},
  };
  for (const Case& c : cases) {
    Buffer buf(16);
    TestMessage m(&dict);
    ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
    // Every piece of state is made nonzero first, or the checks after the rebind would pass by
    // themselves. This set lays out "a|||" and opens the line.
    ASSERT_EQ(m.SetItemValue(10, "a"), 1);
    ASSERT_EQ(m.AddItemValue("0123456789abcdef"), 0);
    ASSERT_NE(m.GetLastFatalError(), 0u);
    // A set still runs while a fatal code is pending, so the common code can be recorded beside it
    // and both are present when the rebind happens.
    ASSERT_EQ(m.SetItemValue(13, "x"), 0);
    ASSERT_EQ(m.GetLastCommonError(), kQdErrNoField);
    m.SetLinePos(3);
    c.rebind(m, buf);
    EXPECT_EQ(m.GetLastFatalError(), 0u) << c.name;
    EXPECT_EQ(m.GetLastCommonError(), 0u) << c.name;
    EXPECT_EQ(m.LinePos(), 0u) << c.name;
    EXPECT_EQ(m.LineOpened(), 0) << c.name;
    EXPECT_EQ(m.GetUsedBufferLen(), 1u) << c.name;
  }
}

// The boundary arithmetic: a write is accepted only when the text after it stays shorter than
// bufferLen - 1. Each row runs on a fresh message of the given buffer length.
TEST_F(MessageWrite, FatalCodesAtTheExactLengths) {
  // On an empty message the fatal code depends on the escaped length. If that alone reaches
  // bufferLen, the code is kQdErrEscape: "a|" becomes three characters and fails so in 3 bytes. If
  // it fits but the item with its "|" is not shorter than bufferLen - 1, the code is
  // kQdErrBufferOverflow: in 4 bytes the same value needs 4 characters where at most 2 are
  // allowed.
  struct Case {
    uint32_t bufferLen;
    std::vector<std::string> items;  // "\n" stands for AddLine
    int lastResult;
    uint32_t fatal;
    std::string text;
  } cases[] = {
      {10, {"abcde"}, 1, 0, "abcde|"},
      {10, {"abcde", "\n"}, 1, 0, "abcde|\r\n"},  // textLen 8 = bufferLen - 2
      {10, {"abcde", "\n", ""}, 0, kQdErrBufferOverflow, "abcde|\r\n"},
      {5, {"abcdefgh"}, 0, kQdErrEscape, ""},  // the escaped value does not fit at all
      {5, {"abcd"}, 0, kQdErrBufferOverflow, ""},
      {5, {"ab"}, 1, 0, "ab|"},
      {3, {"a|"}, 0, kQdErrEscape, ""},  // escaped, "a|" takes three characters
      {4, {"a|"}, 0, kQdErrBufferOverflow, ""},
      {5, {"abc"}, 0, kQdErrBufferOverflow, ""},
      {6, {"abc"}, 1, 0, "abc|"},
      {7, {"abc", "\n"}, 0, kQdErrBufferOverflow, "abc|"},
      {8, {"abc", "\n"}, 1, 0, "abc|\r\n"},
      {2, {""}, 0, kQdErrBufferOverflow, ""},
      {3, {""}, 1, 0, "|"},
      {1, {""}, 0, kQdErrBufferOverflow, ""},
      {2, {"\n"}, 0, kQdErrBufferOverflow, ""},
  };
  for (const Case& c : cases) {
    Buffer buf(c.bufferLen, '#');
    // A refused first write still puts a terminator into byte 0. Setting it beforehand lets the
    // byte comparison below hold for rows whose very first write is refused.
    buf.bytes[0] = '\0';
    TestMessage m(&dict);
    ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
    std::string trace = std::to_string(c.bufferLen) + ":";
    int result = 1;
    std::string before;
    for (const std::string& item : c.items) {
      // Taken anew before each write, so after the loop it holds the buffer as it stood before the
      // last one, the only write whose result a row states.
      before = buf.str();
      result = item == "\n" ? m.AddLine() : m.AddItemValue(item.c_str());
      trace += " [" + item + "]";
    }
    EXPECT_EQ(result, c.lastResult) << trace;
    EXPECT_EQ(m.GetLastFatalError(), c.fatal) << trace;
    EXPECT_EQ(Text(m), c.text) << trace;
    EXPECT_EQ(m.TextLen(), c.text.size()) << trace;
    if (!result) {
      EXPECT_EQ(buf.str(), before) << trace << ": a refused write changed bytes";
    }
  }
}

// 65534 characters is the longest value accepted: with its "|" and the terminator it uses 65536
// bytes. One character more gives fatal 6. The 4465 bytes left could not hold that value either,
// so the length is judged before the room.
TEST_F(MessageWrite, TextOf65535CharactersIsFatal6) {
  std::string longest(65534, 'x');
  Buffer buf(70000);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.AddItemValue(longest.c_str()), 1);
  EXPECT_EQ(m.GetUsedBufferLen(), 65536u);
  const std::string tooLong(65535, 'y');
  EXPECT_EQ(m.AddItemValue(tooLong.c_str()), 0);
  EXPECT_EQ(m.GetLastFatalError(), kQdErrTooLong);
  EXPECT_EQ(m.GetUsedBufferLen(), 65536u);
}

TEST_F(MessageWrite, FatalErrorIsStickyUntilRebound) {
  Buffer buf(10);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.AddItemValue("abcd"), 1);
  ASSERT_EQ(m.AddItemValue("abcdefgh"), 0);
  ASSERT_EQ(m.GetLastFatalError(), kQdErrEscape);
  // The text is "abcd|", so each write below would fit in 10 bytes: even the longest brings it to
  // 7 characters, under the limit of 9. Their refusal can only come from the pending code.
  const std::string before = buf.str();
  const unsigned char b = 'z';
  EXPECT_EQ(m.AddItemValue(""), 0);
  EXPECT_EQ(m.AddItemBinaryValue(&b, 1, 0, 0), 0);
  EXPECT_EQ(m.AddItemLongValue(1), 0);
  EXPECT_EQ(m.AddItemFlagValue(1), 0);
  EXPECT_EQ(m.AddLine(), 0);
  EXPECT_EQ(buf.str(), before);
  EXPECT_EQ(m.GetLastFatalError(), kQdErrEscape) << "the first code stays";
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetLastFatalError(), 0u);
  EXPECT_EQ(m.AddItemValue(""), 1);
}

// A message that is not bound (buffer null, bufferLen 0) refuses every write without touching
// memory: bufferLen - 1 must not wrap round into a write through a null pointer.
TEST_F(MessageWrite, UnboundMessageRefusesEveryWrite) {
  Buffer buf(32);
  CQdCommon fresh(&dict);
  EXPECT_EQ(fresh.AddItemValue("x"), 0);
  EXPECT_EQ(fresh.GetLastFatalError(), kQdErrBufferOverflow);

  CQdCommon unbound(&dict);
  // A failed bind leaves the message in the same state as one never bound, although a valid buffer
  // was passed; the last check shows that buffer untouched.
  ASSERT_EQ(unbound.CreateStruct(99, buf.data(), buf.size()), -1);
  EXPECT_EQ(unbound.AddLine(), 0);
  EXPECT_EQ(unbound.GetLastFatalError(), kQdErrBufferOverflow);
  // With no structure bound the field lookup fails first, so a set reports the common code 600 and
  // not an overflow.
  EXPECT_EQ(unbound.SetItemValue(10, "x"), 0);
  EXPECT_EQ(unbound.GetLastCommonError(), kQdErrNoField);
  EXPECT_EQ(unbound.SetReturn(0, "m", 0), 0);
  EXPECT_EQ(unbound.GetUsedBufferLen(), 1u);
  EXPECT_EQ(buf.str(), std::string(32, '#'));
}

// The coded forms are not available yet: a coded write is refused with the code of its stage
// and changes nothing.
TEST_F(MessageWrite, CodedWriteRefusedWithTheStageCode) {
  Buffer buf(64);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.AddItemValue("a"), 1);
  // Values beyond what the 16-bit coded forms can carry.
  const std::vector<unsigned char> v(49150, 7);
  // Base64 turns each started group of 3 bytes into 4 characters: 49150 bytes make 16384 groups,
  // or 65536 characters, one more than 16 bits can count.
  EXPECT_EQ(m.AddItemBinaryValue(v.data(), 49150, 0, 1), 0);
  EXPECT_EQ(m.GetLastFatalError(), kQdErrBase64);
  EXPECT_EQ(Text(m), "a|");
  // The pending Base64 code would refuse the next append before its own stage and stay recorded,
  // so it has to be cleared first.
  m.InitBuffer();
  const std::string text(65527, 'a');
  EXPECT_EQ(m.AddItemValue(text.c_str(), 1), 0);
  EXPECT_EQ(m.GetLastFatalError(), kQdErrCipher);
  EXPECT_EQ(m.GetUsedBufferLen(), 1u);
}

TEST_F(MessageWrite, FindFieldByIndexOffsets) {
  struct Case {
    std::string text;
    uint16_t column;
    uint32_t lineOffset;
    int found;
    // Offsets count from the start of the text, not of the line, and end is one past the last
    // character. In "a|b|\r\nc|" the line at offset 6 has its column 0 at 6 to 7.
    uint32_t start, end;
  } cases[] = {
      {"a|b|", 1, 0, 1, 2, 3},
      {"a|b|", 2, 0, 1, 4, 4},  // the empty rest of the last line
      {"a|b|", 3, 0, 0, 0, 0},
      {"a|b|\r\nc|", 2, 0, 0, 0, 0},  // the count does not run into the next line
      {"a|b|\r\nc|", 0, 6, 1, 6, 7},
      {"a|b|\r\nc|", 1, 6, 1, 8, 8},
      {"a|bc", 1, 0, 1, 2, 4},      // a last item without its "|"
      {"a|bc\r\n", 1, 0, 0, 0, 0},  // ... but not before a line separator
      {"", 0, 0, 1, 0, 0},
      {"", 1, 0, 0, 0, 0},
      {"|||", 2, 0, 1, 2, 2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    Buffer buf(text.size() + 1);
    text.copy(buf.data(), text.size());
    buf.bytes[text.size()] = '\0';
    TestMessage m;
    // Binding leaves the bytes alone, so the text placed in the buffer beforehand is what gets
    // searched, as when reading a received message. The terminator had to be added by hand because
    // std::string::copy writes none.
    ASSERT_EQ(m.CreateNoDict(buf.data(), buf.size()), 0);
    uint32_t start = 0, end = 0;
    EXPECT_EQ(m.FindFieldByIndex(c.column, &start, &end, c.lineOffset, 0), c.found)
        << Hex(c.text) << " column " << c.column;
    // The offsets of a row that expects no field are mere fillers, so they are compared only after
    // a find.
    if (c.found) {
      EXPECT_EQ(start, c.start) << Hex(c.text) << " column " << c.column;
      EXPECT_EQ(end, c.end) << Hex(c.text) << " column " << c.column;
    }
  }
}

}  // namespace
