#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dict/QdDict2.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/TextFile.h"

namespace {

using Shown = std::vector<std::pair<uint16_t, uint16_t>>;  // (field number, dictionary column)

// Fields 0 to 5 (2 and 4 not visible); structure 10 lists 1, 2, 3, 4; 11 lists 2, 4; 12 lists
// 0, 1; 13 lists 5, 3, 1.
class MapperFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BuildDict(dict,
                          {Field(0, "zero", 1), Field(1, "one", 1), Field(2, "two", 0),
                           Field(3, "three", 1), Field(4, "four", 0), Field(5, "five", 1)},
                          {{10, {1, 2, 3, 4}}, {11, {2, 4}}, {12, {0, 1}}, {13, {5, 3, 1}}}));
  }

  // Loads a mapper file made of the given lists, enabled.
  int Load(const std::string& name, const std::string& lists, int enable = 1) {
    std::string path =
        WriteTextFile("mapperfile-" + name, "<?xml version=\"1.0\"?>\r\n<FielderMapper>" + lists +
                                                "</FielderMapper>\r\n");
    return dict.LoadFieldsMapper(path.c_str(), enable);
  }
  int LoadOrders(const std::string& name, const std::string& orders,
                 const std::string& names = "") {
    return Load(name, "<NamesMapper>" + names + "</NamesMapper><OrdersMapper>" + orders +
                          "</OrdersMapper>");
  }

  // The mapped view of a structure: each displayed field with the dictionary column of its value.
  Shown View(uint16_t structID) {
    Shown v;
    for (uint16_t c = 0; c < dict.GetMappedFieldNum(structID); ++c) {
      uint16_t column = c;
      dict.MappingFieldIndex(structID, column);
      v.push_back({dict.GetMappedFieldID(structID, c), column});
    }
    return v;
  }

  CQdDict2 dict;
};

}  // namespace

TEST_F(MapperFile, SeqOrderThenTheRestInDictionaryOrder) {
  struct Case {
    const char* name;
    uint16_t structID;
    std::string entry;
    Shown view;
  } cases[] = {
      {"seq", 10, "<Mapper ID='10' Seq='3,1'/>", {{3, 2}, {1, 0}, {2, 1}, {4, 3}}},
      {"seq-space", 10, "<Mapper ID='10' Seq='3, 1'/>", {{3, 2}, {1, 0}, {2, 1}, {4, 3}}},
      {"twice-and-foreign",
       10,
       "<Mapper ID='10' Seq='4,4,5,x,,1junk'/>",
       {{4, 3}, {1, 0}, {2, 1}, {3, 2}}},
      {"hide-other", 10, "<Mapper ID='10' Seq='4' HideOther='1'/>", {{4, 3}, {1, 0}, {3, 2}}},
      {"hide-all", 10, "<Mapper ID='10' HideOther='1'/>", {{1, 0}, {3, 2}}},
      {"none-visible", 11, "<Mapper ID='11' HideOther='1'/>", {}},
      {"field-zero", 12, "<Mapper ID='12' Seq='0'/>", {{1, 1}}},  // 0 marks a taken entry
      {"end-tag", 13, "<Mapper ID='13' Seq='1'>ignored<x/></Mapper>", {{1, 2}, {5, 0}, {3, 1}}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LoadOrders(c.name, c.entry), 1) << c.name;
    EXPECT_EQ(View(c.structID), c.view) << c.name;
  }
  // A structure mapped with no field still answers from the mapping.
  ASSERT_EQ(LoadOrders("empty-struct", "<Mapper ID='11' HideOther='1'/>"), 1);
  EXPECT_EQ(dict.GetMappedFieldNum(11), 0);
  EXPECT_EQ(dict.GetMappedFieldID(11, 0), 0);
  EXPECT_EQ(dict.GetFieldNumNoMapping(11), 2);
  EXPECT_EQ(dict.GetFieldNum(10), 4);  // not named by the mapping
}

TEST_F(MapperFile, FieldEntriesCopyAndChangeDictionaryRecords) {
  ASSERT_EQ(Load("names",
                 "<NamesMapper>"
                 "<Mapper ID='1' Name='\xD0\xC2\xC3\xFB' Hidden='0'/>"
                 "<Mapper ID='5' Hidden='256'/>"
                 "<Mapper ID='3' Name='abcdefghijklmnopqrstuvwxyz'/>"
                 "<Mapper ID='4' As='4'/>"
                 "<Mapper ID='9' As='0'/>"  // target 9 is no field
                 "<Mapper ID='77'/>"
                 "<Mapper Name='no id'/>"
                 "</NamesMapper>"),
            1);
  const tagFIELDINFO* one = dict.GetMappedFieldInfo(1);
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, dict.GetFieldInfoNoMapping(1));
  EXPECT_STREQ(one->szDesc, "\xD0\xC2\xC3\xFB");
  EXPECT_EQ(one->byVisible, 0);
  EXPECT_EQ(one->wWidth, Field(1).wWidth);  // the rest is the dictionary's
  EXPECT_STREQ(dict.GetFieldInfoNoMapping(1)->szDesc, "one");
  EXPECT_EQ(dict.GetMappedFieldInfo(5)->byVisible, 0);  // 256 cut to 8 bits
  EXPECT_STREQ(dict.GetMappedFieldInfo(5)->szDesc, "five");
  EXPECT_EQ(std::string(dict.GetMappedFieldInfo(3)->szDesc), "abcdefghijklmnopqrst");
  EXPECT_NE(dict.GetMappedFieldInfo(4), dict.GetFieldInfoNoMapping(4));
  EXPECT_EQ(dict.GetFieldInfo(9), nullptr);
  EXPECT_EQ(dict.GetFieldInfo(77), nullptr);
  EXPECT_EQ(dict.GetMappedFieldInfo(0), dict.GetFieldInfoNoMapping(0));  // "ID" absent reads 0
}

TEST_F(MapperFile, AliasesStandForTheFieldTheyCopy) {
  const std::string names =
      "<Mapper ID='30' As='3' Name='alias'/>"
      "<Mapper ID='0' As='2'/>";  // an "ID" of 0 is no alias
  // The orders list first in the file: the aliases are known all the same.
  ASSERT_EQ(Load("alias",
                 "<OrdersMapper><Mapper ID='10' Seq='x,30,3'/></OrdersMapper>"
                 "<NamesMapper>" +
                     names + "</NamesMapper>"),
            1);
  EXPECT_EQ(View(10), (Shown{{30, 2}, {1, 0}, {2, 1}, {4, 3}}));
  const tagFIELDINFO* alias = dict.GetMappedFieldInfo(30);
  ASSERT_NE(alias, nullptr);
  EXPECT_STREQ(alias->szDesc, "alias");
  EXPECT_EQ(alias->wWidth, Field(3).wWidth);
  EXPECT_EQ(dict.GetFieldInfoNoMapping(30), nullptr);
  // Field first, alias second: the alias finds its column taken.
  ASSERT_EQ(LoadOrders("alias-second", "<Mapper ID='10' Seq='3,30'/>", names), 1);
  EXPECT_EQ(View(10), (Shown{{3, 2}, {1, 0}, {2, 1}, {4, 3}}));
}

TEST_F(MapperFile, AliasesBeyondTheFirst512AreNotRecognised) {
  std::string names;
  for (int i = 0; i < 513; ++i) names += "<Mapper ID='" + std::to_string(1000 + i) + "' As='1'/>";
  ASSERT_EQ(LoadOrders("aliases-513", "<Mapper ID='13' Seq='1512,1511'/>", names), 1);
  EXPECT_EQ(View(13), (Shown{{1511, 2}, {5, 0}, {3, 1}}));
  EXPECT_NE(dict.GetMappedFieldInfo(1512), nullptr);  // its record is still added
}

TEST_F(MapperFile, ListsAreWalkedFromTheirFirstMapper) {
  ASSERT_EQ(LoadOrders("walk",
                       "<Other ID='13' Seq='5'/>"  // before the first Mapper: not reached
                       "<Mapper ID='10' Seq='4'/> text "
                       "<Order ID='11'/>"             // another name after it: skipped
                       "<Mapper Seq='1'/>"            // no "ID": skipped
                       "<Mapper ID='99' Seq='1'/>"    // no such structure
                       "<Mapper ID='10' Seq='1'/>"),  // a second entry: lookups use the first
            1);
  EXPECT_EQ(View(10), (Shown{{4, 3}, {1, 0}, {2, 1}, {3, 2}}));
  EXPECT_EQ(dict.GetMappedStructInfo(11), dict.GetStructInfoNoMapping(11));
  EXPECT_EQ(dict.GetMappedStructInfo(13), dict.GetStructInfoNoMapping(13));
  EXPECT_EQ(dict.GetMappedStructInfo(99), nullptr);
}

TEST_F(MapperFile, NamesIgnoreLetterCase) {
  std::string path = WriteTextFile("mapperfile-lower",
                                   "<fieldermapper><ordersmapper>"
                                   "<mapper id='10' seq='2' hideother='1'/>"
                                   "</ordersmapper><namesmapper><MAPPER ID='2' NAME='x'/>"
                                   "</namesmapper></fieldermapper>");
  ASSERT_EQ(dict.LoadFieldsMapper(path.c_str(), 1), 1);
  EXPECT_EQ(View(10), (Shown{{2, 1}, {1, 0}, {3, 2}}));
  EXPECT_STREQ(dict.GetMappedFieldInfo(2)->szDesc, "x");
}

TEST_F(MapperFile, HiddenInAMappedRecordDoesNotChangeHideOther) {
  ASSERT_EQ(LoadOrders("hidden", "<Mapper ID='10' HideOther='1'/>",
                       "<Mapper ID='2' Hidden='1'/><Mapper ID='3' Hidden='0'/>"),
            1);
  EXPECT_EQ(View(10), (Shown{{1, 0}, {3, 2}}));
}

TEST_F(MapperFile, EnableNullPathAndFailures) {
  const std::string orders = "<Mapper ID='10' Seq='4'/>";
  ASSERT_EQ(LoadOrders("on", orders), 1);
  ASSERT_EQ(dict.GetMappedFieldID(10, 0), 4);
  // Built but not applied.
  ASSERT_EQ(Load("off", "<OrdersMapper>" + orders + "</OrdersMapper>", 0), 1);
  EXPECT_EQ(dict.GetMappedFieldID(10, 0), 1);
  EXPECT_EQ(dict.GetFieldID(10, 0), 1);
  // A null path empties the mapping and leaves the flag: enable again, then empty it.
  ASSERT_EQ(LoadOrders("on-again", orders), 1);
  EXPECT_EQ(dict.LoadFieldsMapper(nullptr, 0), 1);
  EXPECT_EQ(dict.GetMappedFieldID(10, 0), 1);
  // A file that cannot be read or parsed leaves no mapping.
  ASSERT_EQ(LoadOrders("before-fault", orders), 1);
  EXPECT_EQ(dict.LoadFieldsMapper("mapperfile-does-not-exist.xml", 1), 0);
  EXPECT_EQ(dict.GetMappedFieldID(10, 0), 1);
  std::string bad = WriteTextFile("mapperfile-bad", "<FielderMapper><OrdersMapper>");
  ASSERT_EQ(LoadOrders("before-bad", orders), 1);
  EXPECT_EQ(dict.LoadFieldsMapper(bad.c_str(), 1), 0);
  EXPECT_EQ(dict.GetMappedFieldID(10, 0), 1);
}

TEST_F(MapperFile, OtherRootOrNoListsGivesAnEmptyMapping) {
  const char* files[] = {"<Mapper><OrdersMapper><Mapper ID='10' Seq='4'/></OrdersMapper></Mapper>",
                         "<FielderMapper/>", ""};
  int row = 0;
  for (const char* text : files) {
    std::string path = WriteTextFile("mapperfile-empty" + std::to_string(row++), text);
    ASSERT_EQ(dict.LoadFieldsMapper(path.c_str(), 1), 1) << text;
    EXPECT_EQ(dict.GetMappedStructInfo(10), dict.GetStructInfoNoMapping(10)) << text;
    EXPECT_EQ(dict.GetMappedFieldID(10, 0), 1) << text;
  }
}

TEST(MapperFileExample, ExampleMapperOverTheExampleDictionary) {
  CQdDict2 d;
  ASSERT_EQ(d.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  ASSERT_EQ(d.LoadFieldsMapper(SourceFile("examples/quote-mapper.xml").c_str(), 1), 1);
  // Snapshot answer 7: the listed fields first, the last price under its alias 2070 at the
  // column of 207, then every other field in dictionary order.
  const uint16_t order7[] = {201, 202, 2070, 2150, 214, 208, 209, 200, 203,
                             204, 205, 206,  210,  211, 212, 213, 216};
  ASSERT_EQ(d.GetMappedFieldNum(7), 17);
  for (uint16_t c = 0; c < 17; ++c) EXPECT_EQ(d.GetFieldID(7, c), order7[c]) << c;
  uint16_t column = 2;
  d.MappingFieldIndex(7, column);
  EXPECT_EQ(d.GetFieldIDNoMapping(7, column), 207);
  EXPECT_STREQ(d.GetFieldInfo(2070)->szDesc, "\xD7\xEE\xD0\xC2");  // alias text
  EXPECT_STREQ(d.GetFieldInfo(207)->szDesc, "\xCF\xD6\xBC\xDB");   // changed text
  EXPECT_STREQ(d.GetFieldInfoNoMapping(207)->szDesc, "\xD7\xEE\xD0\xC2\xBC\xDB");
  // Positions 13 with "HideOther": market (not visible) is left out.
  const uint16_t order13[] = {202, 201, 400, 401, 403, 402, 207};
  ASSERT_EQ(d.GetFieldNum(13), 7);
  for (uint16_t c = 0; c < 7; ++c) EXPECT_EQ(d.GetFieldID(13, c), order13[c]) << c;
  EXPECT_EQ(d.GetFieldNum(11), d.GetFieldNumNoMapping(11));
  EXPECT_EQ(d.GetFieldID(11, 0), 300);
}
