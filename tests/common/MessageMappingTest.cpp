// The field mapping between the displayed columns of a structure record and the dictionary
// columns in which the values of a line stand.
#include <string>

#include "tests/support/DictFixtures.h"
#include "tests/support/MessageFixture.h"

namespace {

class Mapped : public ::testing::Test {
 protected:
  void SetUp() override { FillDict(d); }
  // Structure 4 (10, 11, 12) displayed as 12, 10: dictionary columns 2 and 0.
  void MapFour() {
    const uint16_t ids[] = {12, 10}, cols[] = {2, 0};
    ASSERT_EQ(d.Mapper()->AppendStruct(4, ids, cols, 2), 1);
    d.Mapper()->enabled = 1;
  }
  TestDict d;
};

// The record found first is kept while the dictionary stands still; a new mapping is a change,
// after which the same number finds the mapped record.
TEST_F(Mapped, SameStructureAgainKeepsTheRecordFoundFirstUntilTheMappingChanges) {
  Buffer buf(32);
  CQdCommon m(&d);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  tagQDSTRUCT_INFO* first = m.GetStructInfo();
  EXPECT_EQ(first, d.GetStructInfoNoMapping(4));
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructInfo(), first);
  MapFour();
  ASSERT_NE(d.GetStructInfo(4), first);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructInfo(), d.GetStructInfo(4)) << "the mapping changed: looked up";
  ASSERT_EQ(m.CreateStruct(5, buf.data(), buf.size()), 0);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetStructInfo(), d.GetStructInfo(4)) << "another number in between: looked up";
}

TEST_F(Mapped, ReadsTurnDisplayedColumnsIntoDictionaryColumns) {
  MapFour();
  std::string text = std::string("7|m|3|||\r\na|b|c|\r\n") + '\0';
  Buffer buf(text.size());
  text.copy(buf.data(), text.size());
  CQdCommon m(&d);
  ASSERT_EQ(m.CreateStructToRead(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.GetFieldNum(), 2);
  EXPECT_EQ(m.GetFieldID(0), 12);
  EXPECT_EQ(Item(m, 0), "c");
  EXPECT_EQ(Item(m, 1), "a");
  char out[8];
  EXPECT_STREQ(m.GetItemValueWithMapper(0, out, sizeof out, 0, 0xFFFFFFFF, 0), "a");
  EXPECT_EQ(ItemByField(m, 12), "c");
  EXPECT_EQ(ItemByField(m, 10), "a");
  EXPECT_EQ(ItemByField(m, 11), "<null>") << "hidden by the mapping";
  EXPECT_EQ(m.GetReturnNo(), 7) << "the header is read without the mapping";
  EXPECT_EQ(m.GetTotalReturn(), 3);
}

// A read of the column after the last one read goes on from that item only where nothing is
// mapped: after a read without the mapping (before any read with it), and after SetDict binds
// a dictionary that maps the structure, displayed column 1 is still dictionary column 0. The
// row is long enough for the reads that look 16 characters ahead.
TEST_F(Mapped, NextColumnIsMappedAfterAnUnmappedReadAndAfterSetDict) {
  const std::string row = "11-first-item|22-second-item|33-third-item|\r\n";
  const std::string text = "0|||||\r\n" + row + '\0';
  TestDict plain;
  FillDict(plain);
  MapFour();
  for (const bool rebind : {false, true}) {
    Buffer buf(text.size());
    text.copy(buf.data(), text.size());
    CQdCommon m(rebind ? &plain : &d);
    ASSERT_EQ(m.CreateStructToRead(4, buf.data(), buf.size()), 0);
    char out[32];
    if (rebind) {
      EXPECT_EQ(Item(m, 0), "11-first-item") << "nothing mapped yet";
      m.SetDict(&d);
    } else {
      EXPECT_STREQ(m.GetItemValueWithMapper(0, out, sizeof out, 0, 0xFFFFFFFF, 0), "11-first-item");
    }
    EXPECT_EQ(Item(m, 1), "11-first-item") << "rebind " << rebind;
    EXPECT_EQ(m.GetItemLongValue(1), 11) << "rebind " << rebind;
    EXPECT_EQ(Item(m, 0), "33-third-item") << "rebind " << rebind;
  }
}

// A mapped record may show fewer fields than the line holds: the first set lays out an item
// for every dictionary column, so a value always lands inside the line.
TEST_F(Mapped, SetItemLaysOutEveryDictionaryColumn) {
  MapFour();
  Buffer buf(32);
  CQdCommon m(&d);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  EXPECT_EQ(m.SetItemValue(12, "c"), 1);
  EXPECT_EQ(Text(m), "||c|");
  EXPECT_EQ(m.SetItemValue(10, "a"), 1);
  EXPECT_EQ(m.SetItemValue(11, "b"), 0) << "not in the mapped record";
  EXPECT_EQ(
      m.SetItemBinaryValueWithMapper(10, reinterpret_cast<const unsigned char*>("z"), 1, 0, 0, 0),
      1)
      << "without the mapping, position 1 of the record is dictionary column 1";
  EXPECT_EQ(m.AddLine(), 1);
  EXPECT_EQ(Text(m), "a|z|c|\r\n");
}

}  // namespace
