/*
 * Exercises the dictionary's field and structure tables: registering, replacing, overriding,
 * looking up and compressing. A test fills a dictionary, makes its calls, then reads the tables
 * back as lists of numbers. The modifying calls answer 1 when done and 0 when refused, and several
 * refusals are followed by a look at the tables, which must be as they were before.
 * RegisterFieldInfo and RegisterStruct replace a whole table, while their NonStd forms append to
 * it. Structures refer to fields by number, so replacing the field table leaves the structures'
 * lists alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/DictFixtures.h"

namespace {

using List = std::vector<uint16_t>;

TEST(FieldRecord, LayoutIsTheThirtyFiveByteImage) {
  tagFIELDINFO f = Field(0x1234, "\xCA\xFD\xBE\xDD", 7, 9);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&f);
  // The record is read as raw bytes because its memory layout is the contract: the number is
  // stored low byte first, so 0x1234 gives 0x34 and then 0x12. Padding between members would shift
  // the offsets checked below.
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(b[6], 0xCA);
  EXPECT_EQ(b[26], 0);
  EXPECT_EQ(b[27], 7);
  EXPECT_EQ(b[28], 9);
  EXPECT_EQ(b[29], static_cast<unsigned char>(0x34));
  tagQDSTRUCT_INFO s;
  // The unary plus makes a temporary copy, since the macro takes its arguments by reference and a
  // reference cannot bind to a packed member.
  EXPECT_EQ(+s.wStructID, 0);
  EXPECT_EQ(+s.wFieldNum, 0);
  EXPECT_TRUE(s.pwFieldID == nullptr);  // packed members are compared by value
}

TEST(Registry, LookupsAtAndPastTheEnd) {
  TestDict d;
  d.Build({10, 20, 30}, {{4, {10, 20}}, {5, {30}}});
  EXPECT_EQ(d.GetStructNum(), 2);
  EXPECT_EQ(d.GetStructID(0), 4);
  EXPECT_EQ(d.GetStructID(1), 5);
  // GetStructID takes a position, not a structure number. With two structures the valid positions
  // are 0 and 1, so position 2 is the first one past the end and answers 0.
  EXPECT_EQ(d.GetStructID(2), 0);
  EXPECT_EQ(d.GetFieldNum(4), 2);
  EXPECT_EQ(d.GetFieldNum(6), 0);
  EXPECT_EQ(d.GetFieldID(4, 1), 20);
  // Structure 4 lists two fields, in columns 0 and 1. A column past the end answers 0, the same as
  // an unknown structure does below.
  EXPECT_EQ(d.GetFieldID(4, 2), 0);
  EXPECT_EQ(d.GetFieldID(7, 0), 0);
  EXPECT_TRUE(SameRecord(d.GetFieldInfo(30), Field(30)));
  EXPECT_EQ(d.GetFieldInfo(40), nullptr);
  EXPECT_EQ(d.GetStructInfo(9), nullptr);
  EXPECT_EQ(+d.GetStructInfo(5)->wFieldNum, 1);
}

TEST(Registry, RefusesNullAndEmptyInput) {
  TestDict d;
  d.Build({1}, {{4, {}}});
  const tagFIELDINFO f = Field(2);
  const uint16_t n = 6;
  // The calls run while this array is being initialised, in the order written, so the refusals
  // have already happened when the loop looks at the results. The table checks after the loop
  // therefore cover them together.
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"RegisterFieldInfo null", d.RegisterFieldInfo(nullptr, 1)},
      {"RegisterFieldInfo 0", d.RegisterFieldInfo(&f, 0)},
      {"RegisterFieldInfoNonStd null", d.RegisterFieldInfoNonStd(nullptr, 1)},
      {"RegisterCacheFields 0", d.RegisterCacheFields(&f, 0)},
      {"RegisterStruct null", d.RegisterStruct(nullptr, 1)},
      {"RegisterStruct 0", d.RegisterStruct(&n, 0)},
      {"RegisterStructNonStd 0", d.RegisterStructNonStd(&n, 0)},
      {"RegisterStructField null", d.RegisterStructField(4, nullptr, 1)},
      {"RegisterStructFieldNonStd 0", d.RegisterStructFieldNonStd(4, &n, 0)},
      {"OverrideFieldInfo null", d.OverrideFieldInfo(nullptr, 1)},
      {"OverrideFieldInfo 0", d.OverrideFieldInfo(&f, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, 0) << c.name;
  // RegisterFieldInfo and RegisterStruct normally replace their table, so bad input has to be
  // refused before the old content is dropped. Field 2 and structure 6, used as arguments above,
  // must not appear either.
  EXPECT_EQ(d.FieldIDs(), List{1});
  EXPECT_EQ(d.StructIDs(), List{4});
}

TEST(Registry, AppendingRefusesRepeatsAndAddsNothing) {
  TestDict d;
  d.Build({1, 2}, {{4, {}}, {5, {}}});
  // The repeated number 2 stands last, behind two new ones. A call that appended while it checked
  // would leave 7 and 8 behind; with the count cut to 2 the same array is accepted.
  auto f = Fields({7, 8, 2});
  EXPECT_EQ(d.RegisterFieldInfoNonStd(f.data(), 3), 0);
  EXPECT_EQ(d.FieldIDs(), (List{1, 2}));
  EXPECT_EQ(d.RegisterCacheFields(f.data(), 2), 1);
  EXPECT_EQ(d.FieldIDs(), (List{1, 2, 7, 8}));

  // Same arrangement for structures: 5 is already registered and comes after the new 6 and 7.
  const uint16_t s[] = {6, 7, 5};
  EXPECT_EQ(d.RegisterStructNonStd(s, 3), 0);
  EXPECT_EQ(d.StructIDs(), (List{4, 5}));
  EXPECT_EQ(d.RegisterStructNonStd(s, 2), 1);
  EXPECT_EQ(d.StructIDs(), (List{4, 5, 6, 7}));
}

TEST(Registry, ReplacingFieldsKeepsStructureLists) {
  TestDict d;
  d.Build({1, 2}, {{4, {1, 2}}});
  auto second = Fields({3});
  EXPECT_EQ(d.RegisterFieldInfo(second.data(), 1), 1);
  EXPECT_EQ(d.FieldIDs(), List{3});
  EXPECT_EQ(d.List(4), (List{1, 2}));
  EXPECT_EQ(d.GetFieldInfo(1), nullptr);  // the list names a field the table no longer holds
}

TEST(Registry, ReplacingStructuresDropsOldLists) {
  TestDict d;
  d.Build({1}, {{4, {1}}, {5, {1}}});
  const uint16_t s[] = {5, 8};
  EXPECT_EQ(d.RegisterStruct(s, 2), 1);
  EXPECT_EQ(d.StructIDs(), (List{5, 8}));
  // Structure 5 is in both the old and the new set, yet its list {1} is not carried over:
  // replacing starts each structure with no fields and a null list pointer.
  EXPECT_EQ(d.GetFieldNum(5), 0);
  EXPECT_TRUE(d.GetStructInfo(5)->pwFieldID == nullptr);
}

TEST(Registry, RepeatedNumbersFindTheFirst) {
  TestDict d;
  // The replacing form accepts a number twice, unlike the appending one. Both records are stored,
  // and a lookup by number stops at the first.
  tagFIELDINFO f[] = {Field(5, "first"), Field(5, "second")};
  EXPECT_EQ(d.RegisterFieldInfo(f, 2), 1);
  EXPECT_STREQ(d.GetFieldInfo(5)->szDesc, "first");
  const uint16_t s[] = {4, 4};
  EXPECT_EQ(d.RegisterStruct(s, 2), 1);
  const uint16_t l[] = {5};
  EXPECT_EQ(d.RegisterStructField(4, l, 1), 1);
  EXPECT_EQ(d.RegisterStructField(4, l, 1), 0);  // the first structure 4 already has its list
}

// Large tables are looked up through an index of first places: every number finds the record
// a walk of the table finds, through every call that changes the table.
struct Table : TestDict {
  // Reads the table by position, without GetFieldInfo, so that the walk gives an answer
  // independent of the lookup it is compared with.
  const tagFIELDINFO* Record(uint16_t i) const { return m_pFieldInfo + i; }
  uint16_t Count() const { return m_wFieldNum; }
};

TEST(Registry, IndexedLookupsFindWhatAWalkFinds) {
  // Returns the address of the first record with the number. Comparing addresses rather than
  // contents also catches a lookup that lands on a later record with the same number.
  auto walk = [](const Table& d, uint16_t id) -> const tagFIELDINFO* {
    for (uint16_t i = 0; i < d.Count(); ++i)
      if (d.Record(i)->wFieldID == id) return d.Record(i);
    return nullptr;
  };
  auto check = [&](Table& d, const char* after) {
    // The range takes in numbers that are never registered, such as 0, 255 and 350, so misses are
    // compared as well as hits.
    for (uint32_t id = 0; id < 400; ++id) {
      // A failed ASSERT leaves only this lambda, not the test, so one call reports at most one
      // wrong number and the later steps still run.
      ASSERT_EQ(d.GetFieldInfo(static_cast<uint16_t>(id)), walk(d, static_cast<uint16_t>(id)))
          << after << ": field " << id;
    }
  };
  // The sizes lie below, at and above 64. Appending 40 records then takes 10 to 50, but 63 to 103,
  // so a table also grows across that size.
  for (uint16_t n : {10, 63, 64, 65, 300}) {
    Table d;
    std::vector<tagFIELDINFO> f;
    // Gives numbers from 1 to 250: place 83 gets 250 and place 84 wraps round to 3. The sequence
    // first repeats at place 250, which gets 1 again, so only the table of 300 holds repeated
    // numbers.
    for (uint16_t i = 0; i < n; ++i) f.push_back(Field(static_cast<uint16_t>(3 * i % 250 + 1)));
    ASSERT_EQ(d.RegisterFieldInfo(f.data(), n), 1);  // repeats allowed when replacing
    check(d, "replace");
    std::vector<tagFIELDINFO> more;
    // Numbers 260 to 299 lie clear of the 1 to 250 above, because appending refuses a number that
    // is already present.
    for (uint16_t i = 0; i < 40; ++i) more.push_back(Field(static_cast<uint16_t>(260 + i)));
    ASSERT_EQ(d.RegisterFieldInfoNonStd(more.data(), 40), 1);
    check(d, "append");
    const uint16_t pair[] = {5, 6};
    ASSERT_EQ(d.RegisterStruct(pair, 2), 1);
    // These four exist at every table size: 1 and 7 are at places 0 and 2 of the first batch, and
    // 260 and 299 are the ends of the appended one.
    const uint16_t listed[] = {260, 1, 7, 299};
    ASSERT_EQ(d.RegisterStructField(5, listed, 4), 1);
    ASSERT_EQ(d.RegisterStructField(6, listed + 1, 2), 1);
    const uint16_t missing[] = {260, 301};
    EXPECT_EQ(d.RegisterStructFieldNonStd(5, missing, 2), 0);
    ASSERT_EQ(d.CompressDict(), 1);
    check(d, "compress");
  }
}

TEST(Registry, StructFieldRefusals) {
  TestDict d;
  d.Build({1, 2}, {{2, {}}, {4, {1}}, {5, {}}});
  const uint16_t one[] = {1}, unknown[] = {1, 9};
  EXPECT_EQ(d.RegisterStructField(2, one, 1), 0);
  EXPECT_EQ(d.RegisterStructField(4, one, 1), 0);  // already has a list
  // Field 1 exists but 9 does not, and the check of List(5) below shows that the known part was
  // not stored.
  EXPECT_EQ(d.RegisterStructField(5, unknown, 2), 0);
  EXPECT_EQ(d.RegisterStructField(7, one, 1), 0);  // not registered
  EXPECT_EQ(d.List(4), List{1});
  EXPECT_EQ(d.List(5), List{});
  EXPECT_EQ(d.RegisterStructFieldNonStd(5, one, 1), 1);
  EXPECT_EQ(d.List(5), List{1});
}

TEST(Registry, OverrideFieldInfoOverwritesAllBytesOrNothing) {
  TestDict d;
  d.Build({1, 2}, {});
  tagFIELDINFO changed = Field(2, "changed", 0, 1);
  // Changing a reserved byte as well means that copying only the described members would not be
  // enough.
  changed.byReserved[5] = 0xEE;
  tagFIELDINFO both[] = {changed, Field(3)};
  // The known field 2 comes before the unknown 3, so every number has to be checked before the
  // first record is overwritten.
  EXPECT_EQ(d.OverrideFieldInfo(both, 2), 0);
  EXPECT_TRUE(SameRecord(d.GetFieldInfo(2), Field(2)));
  EXPECT_EQ(d.OverrideFieldInfo(&changed, 1), 1);
  EXPECT_TRUE(SameRecord(d.GetFieldInfo(2), changed));
}

TEST(Registry, OverrideAnswerReplacesOddListsOnly) {
  TestDict d;
  d.Build({1, 2, 3}, {{4, {1}}, {5, {1, 2}}});
  const uint16_t l[] = {3, 1};
  EXPECT_EQ(d.OverrideAnswerStructField(5, l, 2), 1);
  EXPECT_EQ(d.List(5), (List{3, 1}));
  EXPECT_EQ(d.OverrideAnswerStructField(4, l, 2), 0);
  // Structure 1 is odd like 5, but it is not registered.
  EXPECT_EQ(d.OverrideAnswerStructField(1, l, 2), 0);
  EXPECT_EQ(d.List(4), List{1});
}

TEST(Registry, OverrideRequestDropsReservedRangesUnlessKeepAll) {
  const struct {
    int keepAll;
    List given, expected;
  } cases[] = {
      {0, {5270}, {100, 200, 5270}},
      {1, {5270}, {100, 5251, 200, 5950, 5270}},
      {0, {5250, 5299}, {100, 200, 5250, 5299}},
  };
  // In the first case 5251 and 5950 leave {100, 5251, 200, 5950} and the given 5270 is appended,
  // making {100, 200, 5270}. Only the old list is filtered: in the third case the given 5250 and
  // 5299 stay although keepAll is 0.
  for (const auto& c : cases) {
    TestDict d;
    d.Build({100, 200, 5250, 5251, 5270, 5299, 5450, 5950}, {{10, {100, 5251, 200, 5950}}});
    EXPECT_EQ(d.OverrideRequestStructField(10, c.given.data(),
                                           static_cast<uint16_t>(c.given.size()), c.keepAll),
              1);
    EXPECT_EQ(d.List(10), c.expected) << "keepAll " << c.keepAll;
  }
}

TEST(Registry, OverrideRequestRefusals) {
  TestDict d;
  d.Build({100, 5251}, {{10, {100, 5251}}, {11, {100}}, {12, {}}});
  const uint16_t unknown[] = {100, 7}, ok[] = {100};
  // Field 7 has no record. With keepAll 0 an accepted call would have dropped 5251, so the
  // unchanged list shows that the given numbers are checked before the old list is touched.
  EXPECT_EQ(d.OverrideRequestStructField(10, unknown, 2, 0), 0);
  EXPECT_EQ(d.List(10), (List{100, 5251}));
  EXPECT_EQ(d.OverrideRequestStructField(11, ok, 1, 1), 0);  // odd
  EXPECT_EQ(d.OverrideRequestStructField(2, ok, 1, 1), 0);
  EXPECT_EQ(d.OverrideRequestStructField(14, ok, 1, 1), 0);  // not registered
  EXPECT_EQ(d.OverrideRequestStructField(12, ok, 1, 0), 1);  // no list yet: starts one
  EXPECT_EQ(d.List(12), List{100});
}

// A caller may pass back what a lookup gave it: the table being replaced is read before it is
// released.
TEST(Registry, ReplacingFromTheDictionarysOwnStorage) {
  TestDict d;
  d.Build({1, 2, 3}, {{4, {1}}, {5, {1, 2, 3}}});
  // The source is the very list being replaced, and the count 2 takes its first two entries out of
  // three.
  EXPECT_EQ(d.OverrideAnswerStructField(5, d.GetStructInfoNoMapping(5)->pwFieldID, 2), 1);
  EXPECT_EQ(d.List(5), (List{1, 2}));
  EXPECT_EQ(d.RegisterFieldInfo(d.GetFieldInfoNoMapping(1), 2), 1);
  EXPECT_EQ(d.FieldIDs(), (List{1, 2}));
  EXPECT_TRUE(SameRecord(d.GetFieldInfo(2), Field(2)));
  // The list of structure 5 now serves as the new structure numbers. It belongs to the table this
  // call replaces, so releasing that table first would lose the input.
  EXPECT_EQ(d.RegisterStruct(d.GetStructInfoNoMapping(5)->pwFieldID, 2), 1);
  EXPECT_EQ(d.StructIDs(), (List{1, 2}));
}

TEST(Registry, CountsPastTheSixteenBitLimitAreRefused) {
  TestDict d;
  std::vector<tagFIELDINFO> many(65535, Field(1));
  // Numbers 1 to 65535 leave 0 as the only free one. Appending 0 is therefore no repeat, and the
  // refusal can only come from the count, which would become 65536 and wrap to 0 in 16 bits.
  for (size_t i = 0; i < many.size(); ++i) many[i].wFieldID = static_cast<uint16_t>(i + 1);
  ASSERT_EQ(d.RegisterFieldInfo(many.data(), 65535), 1);
  const tagFIELDINFO zero = Field(0);
  EXPECT_EQ(d.RegisterFieldInfoNonStd(&zero, 1), 0);
  EXPECT_EQ(d.FieldIDs().size(), 65535u);

  std::vector<uint16_t> structs(65535);
  for (size_t i = 0; i < structs.size(); ++i) structs[i] = static_cast<uint16_t>(i + 1);
  ASSERT_EQ(d.RegisterStruct(structs.data(), 65535), 1);
  const uint16_t none = 0;
  EXPECT_EQ(d.RegisterStructNonStd(&none, 1), 0);
  EXPECT_EQ(d.GetStructNum(), 65535);

  // One list may name the same field many times, so field 1 alone fills it to the limit.
  std::vector<uint16_t> list(65535, 1);
  ASSERT_EQ(d.RegisterStructField(4, list.data(), 65535), 1);
  const uint16_t more = 2;
  // The last argument keeps the whole old list, so one more entry would make 65536.
  EXPECT_EQ(d.OverrideRequestStructField(4, &more, 1, 1), 0);
  EXPECT_EQ(d.GetFieldNum(4), 65535);
  EXPECT_EQ(d.GetFieldID(4, 65534), 1);
}

TEST(Registry, CompressKeepsCompletePairsAndTheirFields) {
  TestDict d;
  d.Build({1, 2, 3, 4, 5, 6}, {{4, {1}}, {5, {3, 1}}, {7, {4}}, {8, {5}}});
  EXPECT_EQ(d.CompressDict(), 1);
  // A pair is an even number with the odd one after it. So 4 and 5 stay, while 7 and 8, though
  // neighbours, lack 6 and 9 and are removed.
  EXPECT_EQ(d.StructIDs(), (List{4, 5}));
  // Only fields listed by a kept structure remain, in table order, while the list of structure 5
  // keeps its own order {3, 1}. Fields 2 and 6 were listed nowhere, and 4 and 5 only by removed
  // structures.
  EXPECT_EQ(d.FieldIDs(), (List{1, 3}));
  EXPECT_EQ(d.List(5), (List{3, 1}));
  EXPECT_EQ(d.GetStructInfo(7), nullptr);
}

TEST(Registry, CompressKeepsEveryRecordOfAUsedNumber) {
  TestDict d;
  tagFIELDINFO f[] = {Field(1, "a"), Field(2), Field(1, "b")};
  d.RegisterFieldInfo(f, 3);
  // Structure 5 is registered before 4 and never gets a list. The pair still counts as complete,
  // and the order 5, 4 survives.
  const uint16_t s[] = {5, 4}, l[] = {1};
  d.RegisterStruct(s, 2);
  d.RegisterStructField(4, l, 1);
  EXPECT_EQ(d.CompressDict(), 1);
  EXPECT_EQ(d.FieldIDs(), (List{1, 1}));
  EXPECT_EQ(d.StructIDs(), (List{5, 4}));
}

TEST(Registry, CompressWithoutAnyPairEmptiesBothTables) {
  TestDict d;
  // Each structure lacks its partner: 4 has no 5, 7 no 6 and 9 no 8. Having nothing to keep still
  // counts as success.
  d.Build({1, 2}, {{4, {1}}, {7, {2}}, {9, {}}});
  EXPECT_EQ(d.CompressDict(), 1);
  EXPECT_EQ(d.GetStructNum(), 0);
  EXPECT_TRUE(d.FieldIDs().empty());
  EXPECT_EQ(d.GetFieldInfo(1), nullptr);
  EXPECT_EQ(d.CompressDict(), 1);  // an empty dictionary stays empty
}

}  // namespace
