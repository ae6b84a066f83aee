#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/DictFixtures.h"

namespace {

using List = std::vector<uint16_t>;

// Dictionary: fields 1-4 and 9; structure 4 lists 1, 2, 3, 4, structure 5 lists 9, 1.
class MappedDict : public ::testing::Test {
 protected:
  void SetUp() override { d.Build({1, 2, 3, 4, 9}, {{4, {1, 2, 3, 4}}, {5, {9, 1}}}); }

  // Maps structure 4 as 3, 77 (an alias of field 1), 2: dictionary columns 2, 0, 1.
  void MapStructFour() {
    const tagFIELDINFO renamed = Field(2, "renamed", 0);
    tagFIELDINFO alias = Field(1, "alias");
    alias.wFieldID = 77;
    m().AppendField(&renamed);
    m().AppendField(&alias);
    // The two arrays run in parallel: entry i gives the field shown at column i and the dictionary
    // column that holds its value. Field 3 is third in 1, 2, 3, 4, so it gets 2; alias 77 borrows
    // column 0 from field 1.
    const uint16_t ids[] = {3, 77, 2}, cols[] = {2, 0, 1};
    m().AppendStruct(4, ids, cols, 3);
  }

  CFieldsMapper& m() { return *d.Mapper(); }

  // Every mapped accessor, and the CQdDict lookups, answer as the ...NoMapping ones.
  void ExpectUnmapped() {
    // Structures 3 and 6 do not exist in the dictionary, and columns up to 5 run past both real
    // structures, so the answers for missing entries must agree too.
    for (uint16_t s : {uint16_t(3), uint16_t(4), uint16_t(5), uint16_t(6)}) {
      EXPECT_EQ(d.GetMappedFieldNum(s), d.GetFieldNumNoMapping(s)) << s;
      EXPECT_EQ(d.GetFieldNum(s), d.GetFieldNumNoMapping(s)) << s;
      EXPECT_EQ(d.GetMappedStructInfo(s), d.GetStructInfoNoMapping(s)) << s;
      EXPECT_EQ(d.GetStructInfo(s), d.GetStructInfoNoMapping(s)) << s;
      for (uint16_t c = 0; c < 6; ++c) {
        EXPECT_EQ(d.GetMappedFieldID(s, c), d.GetFieldIDNoMapping(s, c)) << s << "/" << c;
        EXPECT_EQ(d.GetFieldID(s, c), d.GetFieldIDNoMapping(s, c)) << s << "/" << c;
        // The column is rewritten in place, and the call returns 1 even with nothing to map, so
        // only the value shows that it was left alone.
        uint16_t col = c;
        EXPECT_EQ(d.MappingFieldIndex(s, col), 1);
        EXPECT_EQ(col, c);
      }
    }
    // The alias 77 is known to the mapping alone, so a disabled mapping that still answered would
    // show here.
    for (uint16_t f : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(77), uint16_t(100)}) {
      EXPECT_EQ(d.GetMappedFieldInfo(f), d.GetFieldInfoNoMapping(f)) << f;
      EXPECT_EQ(d.GetFieldInfo(f), d.GetFieldInfoNoMapping(f)) << f;
    }
  }

  TestDict d;
};

TEST_F(MappedDict, EmptyOrDisabledMappingAnswersFromTheDictionary) {
  ExpectUnmapped();
  m().enabled = 1;
  ExpectUnmapped();  // enabled but empty
  m().enabled = 0;
  MapStructFour();
  ExpectUnmapped();  // filled but disabled
}

TEST_F(MappedDict, EnabledMappingShowsItsOrderAndRecords) {
  MapStructFour();
  m().enabled = 1;
  EXPECT_EQ(d.GetFieldNum(4), 3);
  EXPECT_EQ(d.GetMappedFieldNum(4), 3);
  EXPECT_EQ(d.GetFieldNumNoMapping(4), 4);
  List shown;
  for (uint16_t c = 0; c < 4; ++c) shown.push_back(d.GetFieldID(4, c));
  EXPECT_EQ(shown, (List{3, 77, 2, 0}));  // no fall-back past the displayed count
  EXPECT_EQ(d.GetMappedFieldID(4, 3), 0);
  EXPECT_EQ(d.GetFieldIDNoMapping(4, 3), 4);

  const tagQDSTRUCT_INFO* s = d.GetStructInfo(4);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, d.GetStructInfoNoMapping(4));
  EXPECT_EQ(+s->wFieldNum, 3);

  EXPECT_STREQ(d.GetFieldInfo(2)->szDesc, "renamed");
  EXPECT_EQ(+d.GetFieldInfo(2)->byVisible, 0);
  EXPECT_STREQ(d.GetFieldInfoNoMapping(2)->szDesc, "");
  EXPECT_TRUE(SameRecord(d.GetFieldInfo(3), Field(3)));  // not mapped: the dictionary's record

  // Structure 5 is not mapped, and the structure table itself is never mapped.
  EXPECT_EQ(d.GetFieldNum(5), 2);
  EXPECT_EQ(d.GetFieldID(5, 0), 9);
  EXPECT_EQ(d.GetStructNum(), 2);
  EXPECT_EQ(d.GetStructID(0), 4);
}

TEST_F(MappedDict, AliasStandsForItsDictionaryField) {
  MapStructFour();
  m().enabled = 1;
  EXPECT_EQ(d.GetFieldInfoNoMapping(77), nullptr);
  const tagFIELDINFO* alias = d.GetMappedFieldInfo(77);
  ASSERT_NE(alias, nullptr);
  EXPECT_STREQ(alias->szDesc, "alias");
  const struct {
    uint16_t shown, dictColumn;
  } cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 3}, {9, 9}};  // past the displayed count: unchanged
  for (const auto& c : cases) {
    uint16_t col = c.shown;
    EXPECT_EQ(d.MappingFieldIndex(4, col), 1);
    EXPECT_EQ(col, c.dictColumn) << "shown column " << c.shown;
  }
  // The mapper's own call answers 0 when it has nothing to translate: column 3 equals the
  // displayed count, and structure 5 has no entry. The dictionary's call above returned 1 for that
  // same column 3 and left it unchanged.
  uint16_t col = 1;
  EXPECT_EQ(m().MapFieldIndex(4, col), 1);
  col = 3;
  EXPECT_EQ(m().MapFieldIndex(4, col), 0);
  EXPECT_EQ(m().MapFieldIndex(5, col), 0);
}

TEST_F(MappedDict, FirstOfTwoRecordsOrStructuresWins) {
  const tagFIELDINFO a = Field(2, "first"), b = Field(2, "second");
  m().AppendField(&a);
  m().AppendField(&b);
  const uint16_t one[] = {4}, col[] = {3}, two[] = {1, 2}, cols[] = {0, 1};
  m().AppendStruct(4, one, col, 1);
  m().AppendStruct(4, two, cols, 2);
  m().enabled = 1;
  EXPECT_STREQ(d.GetFieldInfo(2)->szDesc, "first");
  EXPECT_EQ(d.GetFieldNum(4), 1);
  EXPECT_EQ(d.GetFieldID(4, 0), 4);
}

TEST_F(MappedDict, StructureWithNoDisplayedFields) {
  // Null arrays are accepted because the count is 0; with a count of 1 they are refused. The entry
  // still counts as a mapping, so the structure shows 0 fields instead of the dictionary's 2.
  m().AppendStruct(5, nullptr, nullptr, 0);
  m().enabled = 1;
  EXPECT_EQ(m().structNum, 1);
  EXPECT_EQ(d.GetFieldNum(5), 0);
  EXPECT_EQ(d.GetFieldID(5, 0), 0);
  uint16_t col = 0;
  EXPECT_EQ(d.MappingFieldIndex(5, col), 1);
  EXPECT_EQ(col, 0);
  uint16_t n = 7;
  EXPECT_EQ(m().MappedFieldNum(5, n), 1);
  EXPECT_EQ(n, 0);
}

TEST_F(MappedDict, AppendIgnoresNullInput) {
  const uint16_t ids[] = {1};
  EXPECT_EQ(m().AppendField(nullptr), 0);
  EXPECT_EQ(m().AppendStruct(4, nullptr, ids, 1), 0);
  EXPECT_EQ(m().AppendStruct(4, ids, nullptr, 1), 0);
  EXPECT_EQ(m().fieldNum, 0);
  EXPECT_EQ(m().structNum, 0);
}

TEST_F(MappedDict, AppendStopsAtTheSixteenBitLimit) {
  // Fill the arrays to their limit directly: growing one element at a time would take long.
  m().fieldInfo = new tagFIELDINFO[65535];
  // 65535 is the most that 16 bits can hold; one more would wrap such a count to 0.
  m().fieldNum = 65535;
  m().structInfo = new tagQDSTRUCT_INFO[65535];
  m().fieldIndex = new uint16_t*[65535]();
  m().structNum = 65535;
  const tagFIELDINFO f = Field(1);
  const uint16_t ids[] = {1};
  EXPECT_EQ(m().AppendField(&f), 0);
  EXPECT_EQ(m().AppendStruct(4, ids, ids, 1), 0);
  EXPECT_EQ(m().fieldNum, 65535);
  EXPECT_EQ(m().structNum, 65535);
}

TEST_F(MappedDict, AppendCopiesTheCallersArrays) {
  uint16_t ids[] = {4, 1}, cols[] = {3, 0};
  m().AppendStruct(4, ids, cols, 2);
  // Had the mapper kept the caller's pointers, the lookups below would give field 2 and column 1.
  ids[0] = 2;
  cols[0] = 1;
  m().enabled = 1;
  EXPECT_EQ(d.GetFieldID(4, 0), 4);
  uint16_t col = 0;
  d.MappingFieldIndex(4, col);
  EXPECT_EQ(col, 3);
}

TEST_F(MappedDict, ResetKeepsTheEnabledFlag) {
  MapStructFour();
  m().enabled = 1;
  // The flag stays 1 over null arrays, so the lookups must cope with an enabled mapping that has
  // just lost its contents.
  m().Reset();
  EXPECT_EQ(m().enabled, 1);
  EXPECT_EQ(m().fieldInfo, nullptr);
  EXPECT_EQ(m().structInfo, nullptr);
  EXPECT_EQ(m().fieldIndex, nullptr);
  ExpectUnmapped();
}

}  // namespace

// The mapping is indexed once it holds enough entries; every lookup finds what a walk of the
// arrays from the start finds (the first entry of a number), after additions, after a block
// import and after a block import that stops half way.
TEST(FieldsMapperIndex, IndexedLookupsFindWhatAWalkFinds) {
  auto check = [](const CFieldsMapper& m, const char* after) {
    for (uint32_t id = 0; id < 400; ++id) {
      const uint16_t n = static_cast<uint16_t>(id);
      const tagFIELDINFO* field = nullptr;
      for (uint32_t i = 0; i < m.fieldNum && !field; ++i)
        if (m.fieldInfo[i].wFieldID == n) field = m.fieldInfo + i;
      const tagQDSTRUCT_INFO* record = nullptr;
      for (uint32_t i = 0; i < m.structNum && !record; ++i)
        if (m.structInfo[i].wStructID == n) record = m.structInfo + i;
      ASSERT_EQ(m.FindMappedField(n), field) << after << ": field " << id;
      ASSERT_EQ(m.FindMappedStruct(n), record) << after << ": structure " << id;
    }
  };
  for (uint16_t n : {10, 63, 64, 65, 300}) {
    SCOPED_TRACE(n);
    TestDict d;
    CFieldsMapper& m = *d.Mapper();
    m.enabled = 1;
    const uint16_t ids[] = {1, 2}, cols[] = {0, 1};
    for (uint16_t i = 0; i < n; ++i) {
      // Numbers repeat: the first entry of each must win.
      const tagFIELDINFO record = Field(static_cast<uint16_t>(3 * i % 250 + 1));
      ASSERT_EQ(m.AppendField(&record), 1);
      ASSERT_EQ(m.AppendStruct(static_cast<uint16_t>(7 * i % 230 + 3), ids, cols, i % 3), 1);
    }
    check(m, "added");
    std::vector<unsigned char> block(1 << 20);
    uint32_t used = 0;
    ASSERT_EQ(m.ExportMapper(block.data(), static_cast<uint32_t>(block.size()), used), 1);
    block.resize(used);
    ASSERT_EQ(m.ImportMapper(block.data(), used, used), 1);
    check(m, "imported");
    // Cut inside the structure entries: what was read stays, and is looked up as walked.
    ASSERT_EQ(m.ImportMapper(block.data(), static_cast<uint32_t>(block.size() - 3), used), 0);
    m.enabled = 1;
    check(m, "cut");
    m.Reset();
    check(m, "reset");
  }
}
