// Setting items by field number: laying out the line, replacing an item, the common codes and
// the work after a fatal error.
#include <string>

#include "common/MessageErrors.h"
#include "tests/support/Hex.h"
#include "tests/support/MessageFixture.h"

using vz::kQdErrBufferOverflow;
using vz::kQdErrEscape;
using vz::kQdErrNoField;
using vz::kQdErrNoItem;
using vz::kQdErrTooLong;

namespace {

using SetItem = MessageTest;

TEST_F(SetItem, LaysOutTheLineAndReplacesItems) {
  Buffer buf(64);
  TestMessage m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);  // fields 10, 11, 12
  struct Step {
    uint16_t field;
    std::string value;
    std::string text;
  } steps[] = {
      {11, "x", "|x||"},         {11, "yz", "|yz||"},  {10, "", "|yz||"},
      {12, "a|b", "|yz|a\\sb|"}, {11, "", "||a\\sb|"}, {10, "\r\n", "\\r\\n||a\\sb|"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(m.SetItemValue(s.field, s.value.c_str()), 1) << s.field << "=" << Hex(s.value);
    EXPECT_EQ(Text(m), s.text) << s.field << "=" << Hex(s.value);
  }
  EXPECT_EQ(m.SetItemLongValue(11, -7), 1);
  EXPECT_EQ(m.SetItemFlagValue(12, 200), 1);
  EXPECT_EQ(Text(m), "\\r\\n|-7|200|");
  const unsigned char bytes[] = {0, '|', 'q'};
  EXPECT_EQ(m.SetItemBinaryValue(10, bytes, 3, 0, 0), 1);
  EXPECT_EQ(m.SetItemValue(11, nullptr), 1);
  EXPECT_EQ(Text(m), "\\0\\sq||200|");
  EXPECT_EQ(m.LineOpened(), 1);
  EXPECT_EQ(m.AddLine(), 1);
  EXPECT_EQ(m.LineOpened(), 0);
  EXPECT_EQ(Text(m), "\\0\\sq||200|\r\n");
  EXPECT_EQ(m.GetLastCommonError(), 0u);
}

TEST_F(SetItem, FieldNotInTheStructureIs600) {
  Buffer buf(32);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.SetItemValue(10, "a"), 1);
  EXPECT_EQ(m.SetItemValue(13, "b"), 0);
  EXPECT_EQ(m.GetLastCommonError(), kQdErrNoField);
  EXPECT_EQ(Text(m), "a|||");
  EXPECT_EQ(m.SetItemValue(11, "c"), 1) << "a common code blocks nothing";
  EXPECT_EQ(m.GetLastFatalError(), 0u);

  CQdCommon noStruct(&dict);
  ASSERT_EQ(noStruct.CreateNoDict(buf.data(), buf.size()), 0);
  EXPECT_EQ(noStruct.SetItemValue(10, "a"), 0);
  EXPECT_EQ(noStruct.GetLastCommonError(), kQdErrNoField);
  EXPECT_EQ(noStruct.GetUsedBufferLen(), 1u);
}

// The line at linePos has fewer items than the field's column: the set does not run on into
// the next row and overwrite an item there.
TEST_F(SetItem, ItemMissingFromTheLineIs601) {
  Buffer buf(64);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.AddItemValue("a"), 1);
  ASSERT_EQ(m.AddLine(), 1);
  ASSERT_EQ(m.AddItemValue("r1"), 1);
  ASSERT_EQ(m.AddItemValue("r2"), 1);
  ASSERT_EQ(m.AddItemValue("r3"), 1);
  ASSERT_EQ(m.AddLine(), 1);
  ASSERT_EQ(m.MoveToLine(0), 1);
  EXPECT_EQ(m.SetItemValue(12, "X"), 0);
  EXPECT_EQ(m.GetLastCommonError(), kQdErrNoItem);
  EXPECT_EQ(m.GetLastFatalError(), 0u);
  // The empty items laid out by the call stay; the row is untouched.
  EXPECT_EQ(Text(m), "a|\r\nr1|r2|r3|\r\n|||");
  EXPECT_EQ(m.SetItemValue(10, "A"), 1) << "column 0 of line 0 exists";
  EXPECT_EQ(Text(m), "A|\r\nr1|r2|r3|\r\n|||");
}

TEST_F(SetItem, WorksAfterAFatalErrorWhileAppendingRefuses) {
  Buffer buf(16);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.SetItemValue(10, "a"), 1);
  ASSERT_EQ(m.AddItemValue("0123456789abcdef"), 0);
  ASSERT_EQ(m.GetLastFatalError(), kQdErrEscape);
  EXPECT_EQ(m.AddItemValue("b"), 0);
  EXPECT_EQ(m.SetItemValue(11, "b"), 1);
  EXPECT_EQ(m.SetItemLongValue(12, 42), 1);
  EXPECT_EQ(Text(m), "a|b|42|");
  EXPECT_EQ(m.GetLastFatalError(), kQdErrEscape) << "the code stays recorded";
}

TEST_F(SetItem, TextOf65535CharactersIsFatal6WhateverIsPending) {
  Buffer buf(16);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.AddItemValue("0123456789abcdef"), 0);
  ASSERT_EQ(m.GetLastFatalError(), kQdErrEscape);
  const std::string tooLong(65535, 'y');
  EXPECT_EQ(m.SetItemValue(10, tooLong.c_str()), 0);
  EXPECT_EQ(m.GetLastFatalError(), kQdErrTooLong);
  EXPECT_EQ(m.GetUsedBufferLen(), 1u);
}

// Laying out n items and replacing an item are both held to "shorter than bufferLen - 1".
TEST_F(SetItem, BoundaryOfLayoutAndReplacement) {
  struct Case {
    uint32_t bufferLen;
    std::string value;
    int result;
    uint32_t fatal;
    std::string text;
  } cases[] = {
      {4, "", 0, kQdErrBufferOverflow, ""},      // "|||" + terminator + spare needs 5
      {5, "", 1, 0, "|||"},                      // textLen 3 = bufferLen - 2
      {5, "x", 0, kQdErrBufferOverflow, "|||"},  // laid out; the value does not fit
      {6, "x", 1, 0, "x|||"},
      {6, "|", 0, kQdErrBufferOverflow, "|||"},  // escaped, two characters
      {7, "|", 1, 0, "\\s|||"},
  };
  for (const Case& c : cases) {
    Buffer buf(c.bufferLen);
    CQdCommon m(&dict);
    ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
    EXPECT_EQ(m.SetItemValue(10, c.value.c_str()), c.result) << c.bufferLen << " " << c.value;
    EXPECT_EQ(m.GetLastFatalError(), c.fatal) << c.bufferLen << " " << c.value;
    EXPECT_EQ(Text(m), c.text) << c.bufferLen << " " << c.value;
  }
}

// A request of a further line is written by moving linePos to the empty end of the text.
TEST_F(SetItem, SecondLineAfterMovingToTheEnd) {
  Buffer buf(64);
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(5, buf.data(), buf.size()), 0);  // fields 10, 13
  ASSERT_EQ(m.SetItemValue(13, "one"), 1);
  ASSERT_EQ(m.AddLine(), 1);
  ASSERT_EQ(m.MoveNext(), 1);
  ASSERT_EQ(m.SetItemValue(10, "two"), 1);
  ASSERT_EQ(m.AddLine(), 1);
  EXPECT_EQ(Text(m), "|one|\r\ntwo||\r\n");
}

}  // namespace
