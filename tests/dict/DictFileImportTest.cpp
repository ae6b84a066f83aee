/*
 * Runs CQdDict2::ImportFromXML on small dictionary files and compares the resulting dictionary
 * with expected values. A test gives the inner text of "root" to Import, which has DictFile wrap
 * it in an XML header and write it out, then returns the importer's 1 or 0. List and Structs read
 * the dictionary back in stored order, so order and duplicates count in the comparisons. Accepted,
 * refused and over-limit files are covered, along with what a dictionary holds after a failed
 * import.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dict/QdDict2.h"
#include "tests/support/TextFile.h"

namespace {

// A dictionary file around the given inner text of "root".
std::string DictFile(const std::string& name, const std::string& inner) {
  // The name becomes part of the file name, so table-driven tests add a row number or a case label
  // to keep their files apart.
  return WriteTextFile(
      "dictfile-" + name,
      "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>\r\n" + inner + "\r\n</root>\r\n");
}

// "Name" has a capital on purpose: the session tests refer to it as <name/>, which resolves only
// if letter case is ignored.
const char kFields[] =
    "<fields>"
    "<field id='1' name='code' desc='code'/>"
    "<field id='2' name='Name' desc='name'/>"
    "<field id='3' name='price' desc='price' visible='1'/>"
    "</fields>";

// Reads through the NoMapping getters, so the result is the structure's own list even when a field
// mapping is loaded. A structure that is not registered is expected to give no columns, hence an
// empty vector.
std::vector<uint16_t> List(const CQdDict2& d, uint16_t structID) {
  std::vector<uint16_t> v;
  for (uint16_t c = 0; c < d.GetFieldNumNoMapping(structID); ++c) {
    v.push_back(d.GetFieldIDNoMapping(structID, c));
  }
  return v;
}

// Walks by position, not by number, so a number registered twice shows up twice, as the "same-id"
// case below expects.
std::vector<uint16_t> Structs(const CQdDict2& d) {
  std::vector<uint16_t> v;
  for (uint16_t i = 0; i < d.GetStructNum(); ++i) v.push_back(d.GetStructID(i));
  return v;
}

// Does not create the dictionary itself: several tests import into one object repeatedly to see
// what a later import replaces.
int Import(CQdDict2* d, const std::string& name, const std::string& inner) {
  return d->ImportFromXML(DictFile(name, inner).c_str());
}

}  // namespace

TEST(DictFileImport, ExampleDictionaryImportsWhole) {
  CQdDict2 d;
  ASSERT_EQ(d.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  // Major 3 goes in the high byte and the hundredths, 12 or 0x0C, in the low byte: 3 * 256 + 12 =
  // 0x030C.
  EXPECT_EQ(d.GetVersion(), 0x030C);  // "3.12"
  EXPECT_EQ(d.GetBuildNo(), 20517);
  EXPECT_EQ(Structs(d), (std::vector<uint16_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));

  const tagFIELDINFO* last = d.GetFieldInfo(207);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->szDesc, "\xD7\xEE\xD0\xC2\xBC\xDB");  // GBK bytes, as written in the file
  EXPECT_EQ(last->byType, 5);                              // "float"
  EXPECT_EQ(last->byAlign, 2);                             // "right"
  EXPECT_EQ(last->wWidth, 10);
  EXPECT_EQ(last->byVisible, 1);
  EXPECT_EQ(last->byCache, 0);
  const tagFIELDINFO* session = d.GetFieldInfo(101);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->byCache, 1);
  EXPECT_EQ(session->byVisible, 0);
  // No attribute in the file supplies these bytes, so they must come out as zero rather than as
  // leftover memory.
  for (uint8_t b : session->byReserved) EXPECT_EQ(b, 0);

  // The numbers are not ascending, so this fails if a list is sorted instead of kept in its own
  // order.
  EXPECT_EQ(List(d, 4), (std::vector<uint16_t>{103, 104, 102, 105}));
  EXPECT_EQ(List(d, 9), (std::vector<uint16_t>{300, 306}));
  EXPECT_EQ(List(d, 17), (std::vector<uint16_t>{1240, 1241, 1242, 5251}));
  // GetFieldNum is the getter that takes a mapping into account; with no mapper loaded here it
  // reports the structure's own 17 fields.
  EXPECT_EQ(d.GetFieldNum(7), 17);
}

// The fraction is what remains after subtracting the major number, times 100, cut to an integer.
// "1.5" gives 1 * 256 + 50 = 0x0132. For "2.01" the remainder in double is slightly under 0.01, so
// the hundredths become 0; "+4.10x" likewise yields 9, not 10. Rounding instead of cutting would
// change these results.
TEST(DictFileImport, VersionIsMajorTimes256PlusTruncatedHundredths) {
  struct Case {
    const char* text;
    uint16_t version;
  } cases[] = {
      {"1.5", 0x0132},   {"1.02", 0x0102},   {"2.01", 0x0200},   {"  3", 0x0300},
      {"0.99", 0x0063},  {"abc", 0},         {"300.25", 0x2C19},  // major cut to 8 bits
      {"1.999", 0x0163}, {"+4.10x", 0x0409}, {".5", 0x0032},
  };
  int row = 0;
  for (const auto& c : cases) {
    CQdDict2 d;
    // 70000 does not fit 16 bits, so each row also checks that the build number keeps its low 16
    // bits, 4464.
    std::string inner = std::string("<version>") + c.text + "</version><buildno>70000</buildno>";
    ASSERT_EQ(Import(&d, "version" + std::to_string(row++), inner), 1) << c.text;
    EXPECT_EQ(d.GetVersion(), c.version) << c.text;
    EXPECT_EQ(d.GetBuildNo(), 70000 - 65536) << c.text;
  }
  // Starts with non-zero values, so the zeros below show that an empty version and an absent build
  // number reset what was there before.
  CQdDict2 none(uint16_t(7), uint16_t(8));
  ASSERT_EQ(Import(&none, "version-missing", "<version></version>"), 1);
  EXPECT_EQ(none.GetVersion(), 0);
  EXPECT_EQ(none.GetBuildNo(), 0);
}

// Two rows sit close to the midpoint between neighbouring doubles. "1.0199999999999999" is just
// below it and takes the lower double, so the hundredths are 1. "0.29000000000000001" is just
// above it and takes the upper one, so they are 29 (0x1D); the double below would give 28.
// Accumulating digits with several roundings could land on the wrong neighbour.
TEST(DictFileImport, LongVersionTextsAreRoundedOnceToDouble) {
  // The values strtod gives: 0.9999999999999999 is the double just below 1, not 1.
  struct Case {
    const char* text;
    uint16_t version;
  } cases[] = {
      {"0.9999999999999999", 0x0063},
      {"1.0199999999999999", 0x0101},
      {"0.29000000000000001", 0x001D},
      {"2.0100000000000000000000001", 0x0200},
  };
  int row = 0;
  for (const auto& c : cases) {
    CQdDict2 d;
    std::string inner = std::string("<version>") + c.text + "</version>";
    ASSERT_EQ(Import(&d, "long-version" + std::to_string(row++), inner), 1) << c.text;
    EXPECT_EQ(d.GetVersion(), c.version) << c.text;
  }
}

TEST(DictFileImport, FieldRecordsFromTheirAttributes) {
  CQdDict2 d;
  // Type and align names are looked up without regard to letter case, and their ids become the
  // stored values. A name that is not listed, an empty name, or a listed type without an id gives
  // 0.
  ASSERT_EQ(Import(&d, "records",
                   "<types><type id='5' name='Float'/><type id='261' name='wide'/>"
                   "<type name='noid'/></types>"
                   "<aligns><align id='2' name='right'/></aligns>"
                   "<fields>"
                   "<field id='7' name='a' desc='abcdefghijklmnopqrstuvwxy' type='FLOAT'"
                   " align='Right' width='65546' visible='257' cache='1'/>"
                   "<field id='8' name='b' type='nosuch' align=''/>"
                   "<field id='9' name='c' type='wide'/>"
                   "<field id='10' name='d' type='noid'/>"
                   "<field id='11' name='e'></field>"  // written with an end tag: not a field
                   "<other id='12'/>"
                   "<field name='noid'/>"
                   "</fields>"),
            1);
  const tagFIELDINFO* a = d.GetFieldInfo(7);
  ASSERT_NE(a, nullptr);
  // The 25 letters are cut to the first 20, which leaves room for the terminating zero at index
  // 20.
  EXPECT_EQ(std::string(a->szDesc), "abcdefghijklmnopqrst");
  EXPECT_EQ(a->szDesc[20], '\0');
  EXPECT_EQ(a->byType, 5);
  EXPECT_EQ(a->byAlign, 2);
  EXPECT_EQ(a->wWidth, 10);  // low 16 bits
  // 257 is 0x101, and its low 8 bits are 1. A value such as 256 would be stored as 0 under the
  // same cut.
  EXPECT_EQ(a->byVisible, 1);
  EXPECT_EQ(a->byCache, 1);
  EXPECT_EQ(d.GetFieldInfo(8)->byType, 0);
  EXPECT_EQ(d.GetFieldInfo(8)->byAlign, 0);
  EXPECT_EQ(d.GetFieldInfo(9)->byType, 5);  // 261 cut to 8 bits
  EXPECT_EQ(d.GetFieldInfo(10)->byType, 0);
  EXPECT_EQ(d.GetFieldInfo(11), nullptr);
  EXPECT_EQ(d.GetFieldInfo(12), nullptr);
  ASSERT_NE(d.GetFieldInfo(0), nullptr);  // the field without "id"
  EXPECT_EQ(d.GetStructNum(), 0);
}

TEST(DictFileImport, SessionsGiveStructuresInFileOrder) {
  CQdDict2 d;
  // Sessions without a request or response add no structure and are no fault, and a session with
  // just one of the two is accepted. Within a session the request is registered before the
  // response.
  ASSERT_EQ(Import(&d, "sessions",
                   std::string(kFields) +
                       "<sessions>"
                       "<session><request id='6'><CODE/><name/></request>"
                       "<response id='7'><code/> price <price/></response></session>"
                       "<session><response id='9'><price/></response></session>"  // no request
                       "<session/>"
                       "<session><other/></session>"
                       "<session><request id='10'><name/></request></session>"
                       "</sessions>"),
            1);
  EXPECT_EQ(Structs(d), (std::vector<uint16_t>{6, 7, 9, 10}));
  EXPECT_EQ(List(d, 6), (std::vector<uint16_t>{1, 2}));     // names match ignoring case
  // <price/> and the text " price " both resolve to field 3, with the surrounding blanks ignored.
  // The repeated number stays in the list, since a field may fill two columns.
  EXPECT_EQ(List(d, 7), (std::vector<uint16_t>{1, 3, 3}));  // a text child names a field too
  EXPECT_EQ(List(d, 9), (std::vector<uint16_t>{3}));
  EXPECT_EQ(List(d, 10), (std::vector<uint16_t>{2}));
}

TEST(DictFileImport, ReferenceFindsTheFirstFieldOfItsNameInFileOrder) {
  // Names that differ in letter case only name the same field: the first of them in the file,
  // among many other fields.
  std::string fields = "<fields>";
  // Field i has number 100 + i, so <F299/> must resolve to 399 and <f0/> to 100, whatever lookup
  // structure serves the names.
  for (int i = 0; i < 300; ++i) {
    fields += "<field id='" + std::to_string(100 + i) + "' name='f" + std::to_string(i) + "'/>";
  }
  fields += "<field id='7' name='Price'/><field id='8' name='PRICE'/><field id='9' name='price'/>";
  fields += "</fields>";
  CQdDict2 d;
  ASSERT_EQ(Import(&d, "first-name",
                   fields + "<sessions><session><request id='4'><price/><F299/><pRiCe/><f0/>"
                            "</request></session></sessions>"),
            1);
  // Both spellings of price give 7. Getting 8 or 9 would mean that a later duplicate had replaced
  // the first entry, or that exact case was preferred.
  EXPECT_EQ(List(d, 4), (std::vector<uint16_t>{7, 399, 7, 100}));
}

TEST(DictFileImport, FilesWithoutStructures) {
  CQdDict2 d;
  // The same dictionary is used for three imports, so each must replace the previous content. The
  // final empty root still returns 1, yet it removes field 3.
  ASSERT_EQ(Import(&d, "only-fields", kFields), 1);
  EXPECT_NE(d.GetFieldInfo(3), nullptr);
  EXPECT_EQ(d.GetStructNum(), 0);
  ASSERT_EQ(Import(&d, "empty-sessions", std::string(kFields) + "<sessions><session/></sessions>"),
            1);
  EXPECT_EQ(d.GetStructNum(), 0);
  ASSERT_EQ(Import(&d, "nothing", ""), 1);
  EXPECT_EQ(d.GetFieldInfo(3), nullptr);
}

TEST(DictFileImport, RefusedFilesKeepWhatWasRegisteredBeforeTheFault) {
  const std::string ok =
      "<session><request id='4'><code/></request>"
      "<response id='5'><name/></response></session>";
  // The lists show the order of the steps. Structure numbers are read for the whole file first, so
  // a missing or unreadable one leaves no structures at all; "0x9" reads as 0. The other checks
  // come as structures are registered, so the structure at fault is already counted: "id-2" ends
  // with 4, 5, 2.
  struct Case {
    const char* name;
    std::string sessions;
    std::vector<uint16_t> structs;  // registered before the fault
  } cases[] = {
      {"unknown-name", ok + "<session><request id='6'><nosuch/></request></session>", {4, 5, 6}},
      {"no-children", ok + "<session><request id='6'></request></session>", {4, 5, 6}},
      {"self-closed", ok + "<session><request id='6'/></session>", {4, 5, 6}},
      {"same-id", ok + "<session><request id='4'><price/></request></session>", {4, 5, 4}},
      {"id-2", ok + "<session><request id='2'><price/></request></session>", {4, 5, 2}},
      {"id-missing", ok + "<session><request><price/></request></session>", {}},
      {"id-zero", ok + "<session><response id='0x9'><price/></response></session>", {}},
      {"field-zero", ok + "<session><request id='6'><zero/></request></session>", {4, 5, 6}},
  };
  for (const auto& c : cases) {
    CQdDict2 d;
    std::string inner =
        "<version>1.5</version><fields>"
        "<field id='1' name='code'/><field id='2' name='name'/>"
        "<field id='3' name='price'/><field name='zero'/></fields><sessions>" +
        c.sessions + "</sessions>";
    EXPECT_EQ(Import(&d, std::string("fault-") + c.name, inner), 0) << c.name;
    // Version and fields are taken over before the sessions are handled, so they remain in place
    // although the import returned 0.
    EXPECT_EQ(d.GetVersion(), 0x0132) << c.name;
    EXPECT_NE(d.GetFieldInfo(3), nullptr) << c.name;
    EXPECT_EQ(Structs(d), c.structs) << c.name;
    // The complete structures keep their lists. In the "same-id" case the lookup of 4 still finds
    // the first one, with field 1 and not field 3.
    if (!c.structs.empty()) {
      EXPECT_EQ(List(d, 4), std::vector<uint16_t>{1}) << c.name;
      EXPECT_EQ(List(d, 5), std::vector<uint16_t>{2}) << c.name;
    }
  }
}

TEST(DictFileImport, ListLimits) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The repeated entries share one id and name, so the limit applies to the number of elements,
  // not of distinct entries. The same holds for aligns, fields and the request's list.
  auto types = [&](int n) { return "<types>" + repeat("<type id='1' name='t'/>", n) + "</types>"; };
  auto aligns = [&](int n) {
    return "<aligns>" + repeat("<align id='1' name='a'/>", n) + "</aligns>";
  };
  auto fields = [&](int n) {
    return "<fields>" + repeat("<field id='1' name='f'/>", n) + "</fields>";
  };
  auto request = [&](int n) {
    return "<fields><field id='1' name='f'/></fields><sessions><session><request id='4'>" +
           repeat("<f/>", n) + "</request></session></sessions>";
  };
  auto sessions = [&](int n) {
    std::string s = "<fields><field id='1' name='f'/></fields><sessions>";
    for (int i = 0; i < n; ++i) {
      // Session i uses numbers 4 + 2i and 5 + 2i, which keeps them distinct and above the refused
      // low numbers. 4096 sessions make 8192 structures, the last numbered 8195; one more session
      // makes 8194 structures and goes over the limit.
      s += "<session><request id='" + std::to_string(4 + 2 * i) + "'><f/></request>" +
           "<response id='" + std::to_string(5 + 2 * i) + "'><f/></response></session>";
    }
    return s + "</sessions>";
  };
  struct Case {
    const char* name;
    std::string inner;
    int result;
  } cases[] = {
      {"types-256", types(256), 1},        {"types-257", types(257), 0},
      {"aligns-256", aligns(256), 1},      {"aligns-257", aligns(257), 0},
      {"fields-8192", fields(8192), 1},    {"fields-8193", fields(8193), 0},
      {"request-1024", request(1024), 1},  {"request-1025", request(1025), 0},
      {"structs-8192", sessions(4096), 1}, {"structs-8194", sessions(4097), 0},
  };
  for (const auto& c : cases) {
    CQdDict2 d;
    EXPECT_EQ(Import(&d, std::string("limit-") + c.name, c.inner), c.result) << c.name;
  }
}

TEST(DictFileImport, ReplacesContentAndKeepsTheMapping) {
  CQdDict2 d;
  ASSERT_EQ(d.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  ASSERT_EQ(d.LoadFieldsMapper(SourceFile("examples/quote-mapper.xml").c_str(), 1), 1);
  ASSERT_NE(d.GetMappedFieldInfo(2070), nullptr);

  // A file that cannot be read still empties the dictionary: version, build number, structures and
  // fields are gone, and the caller does not get the old content back.
  EXPECT_EQ(d.ImportFromXML("dictfile-does-not-exist.xml"), 0);
  EXPECT_EQ(d.GetVersion(), 0);
  EXPECT_EQ(d.GetBuildNo(), 0);
  EXPECT_EQ(d.GetStructNum(), 0);
  EXPECT_EQ(d.GetFieldInfoNoMapping(207), nullptr);
  EXPECT_NE(d.GetMappedFieldInfo(2070), nullptr);  // the mapping survives

  ASSERT_EQ(Import(&d, "replace", kFields), 1);
  EXPECT_EQ(d.GetFieldInfoNoMapping(207), nullptr);
  EXPECT_NE(d.GetFieldInfoNoMapping(2), nullptr);
  // A null path is refused with 0 but clears the content too, so field 2 from the previous import
  // disappears.
  EXPECT_EQ(d.ImportFromXML(nullptr), 0);
  EXPECT_EQ(d.GetFieldInfoNoMapping(2), nullptr);
}
