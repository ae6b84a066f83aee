/*
 * Checks how a dictionary gets its version and build number, how its text helpers parse dates,
 * times and separated fields, and what remains after a reset or without a mapper. A time stamp
 * becomes a 32-bit count of seconds, whose upper half is the version and whose lower half is the
 * build number. That conversion uses local time, so the tests that compare its results hold a
 * TimeZone object while they run. The time zone belongs to the whole process, which is why it must
 * be put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/DictFixtures.h"

namespace {

using List = std::vector<uint16_t>;

// Sets the process time zone for one test and restores it afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    // The text is copied because the pointer from getenv may no longer be valid once the variable
    // is changed. The flag keeps an unset variable apart from one that was set.
    if (hadOld_) old_ = old;
    Set(tz);
  }
  // Restoring in the destructor also covers a test that an ASSERT ends early.
  ~TimeZone() { Set(hadOld_ ? old_.c_str() : nullptr); }

 private:
  static void Set(const char* tz) {
#ifdef _WIN32
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
#else
    if (tz) {
      setenv("TZ", tz, 1);
    } else {
      unsetenv("TZ");
    }
    // Changing the variable alone only alters the environment; this call makes the C library take
    // up the new zone.
    tzset();
#endif
  }
  bool hadOld_ = false;
  std::string old_;
};

// What the dictionary must derive from a local time: the low 32 bits of mktime in this process.
uint32_t Expected(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0. Month 13 thus becomes 12, which
  // mktime carries over into January of the next year.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Asks for standard time, so mktime does not take the given hour as daylight saving time.
  tm.tm_isdst = 0;
  const std::time_t t = std::mktime(&tm);
  // Keeps the low 32 bits. A failed conversion gives 0xFFFFFFFF, which splits into 65535 for both
  // the version and the build number.
  return t == static_cast<std::time_t>(-1) ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

void ExpectStamp(const CQdDict2& d, uint32_t t, const char* what) {
  EXPECT_EQ(d.GetVersion(), t >> 16) << what;
  EXPECT_EQ(d.GetBuildNo(), t & 0xFFFF) << what;
}

TEST(VersionedDict, NumberConstructorAndFreshState) {
  TestDict d(0x0102, 7);
  EXPECT_EQ(d.GetVersion(), 0x0102);
  EXPECT_EQ(d.GetBuildNo(), 7);
  EXPECT_EQ(d.Reserved(), 0u);
  EXPECT_EQ(d.GetStructNum(), 0);
  // The checks below read through this pointer, so a missing mapper has to end the test here.
  ASSERT_NE(d.Mapper(), nullptr);
  EXPECT_EQ(d.Mapper()->dict, &d);
  EXPECT_EQ(d.Mapper()->enabled, 0);
  EXPECT_EQ(d.Mapper()->fieldNum, 0);
  EXPECT_EQ(d.Mapper()->structNum, 0);
  TestDict none;
  EXPECT_EQ(none.GetVersion(), 0);
  EXPECT_EQ(none.GetBuildNo(), 0);
}

TEST(VersionedDict, TimeStampInUtcPlusEight) {
  // In this notation the sign is reversed: CST-8 is eight hours ahead of UTC.
  TimeZone tz("CST-8");
  const CQdDict2 d("2010-01-01 00:00:00");
  // Midnight in this zone is 16:00 UTC on the day before, 1262275200 seconds after the start of
  // 1970. That is 19260 * 65536 + 51840, hence the two numbers.
  EXPECT_EQ(d.GetVersion(), 19260);
  EXPECT_EQ(d.GetBuildNo(), 51840);
}

TEST(VersionedDict, TextConstructorsFollowMktime) {
  TimeZone tz("CST-8");
  ExpectStamp(CQdDict2("2021-07-15 13:45:30"), Expected(2021, 7, 15, 13, 45, 30), "stamp");
  // The two-text form takes the layout of the compiler's __DATE__ and __TIME__, where a day below
  // 10 is padded with a second blank.
  ExpectStamp(CQdDict2("Feb  5 2009", "05:07:09"), Expected(2009, 2, 5, 5, 7, 9), "build");
  // An unknown month name counts as month 13, so the stamp falls on 5 January 2010.
  ExpectStamp(CQdDict2("xyz 5 2009", "05:07:09"), Expected(2009, 13, 5, 5, 7, 9), "month 13");
  ExpectStamp(CQdDict2("Dec 31 2019", "23:59"), Expected(2019, 12, 31, 23, 59, 0), "no seconds");
  // A conversion that fails gives 65,535 for both, whatever this platform's range is.
  ExpectStamp(CQdDict2("99999999-01-01 00:00:00"), Expected(99999999, 1, 1, 0, 0, 0), "far");
}

TEST(VersionedDict, UnparsableTimeStampsGiveZero) {
  // Apart from null and empty text, each one breaks the layout in one place: two blanks between
  // date and time, no time, no day, no seconds, or extra text at the end.
  const char* const texts[] = {nullptr,
                               "",
                               "2010-01-01  00:00:00",
                               "2010-01-01",
                               "2010-01 00:00:00",
                               "2010-01-01 00:00",
                               "2010-01-01 00:00:00 x"};
  for (const char* t : texts) {
    const CQdDict2 d(t);
    EXPECT_EQ(d.GetVersion(), 0) << (t ? t : "null");
    EXPECT_EQ(d.GetBuildNo(), 0) << (t ? t : "null");
    EXPECT_EQ(TestDict::myTimeFromString(t), 0) << (t ? t : "null");
  }
  // A long text is copied whole and still refused.
  const std::string longText(5000, '1');
  EXPECT_EQ(TestDict::myTimeFromString(longText.c_str()), 0);
}

TEST(VersionedDict, BuildDate) {
  // The result is year * 10000 + month * 100 + day, so 5 February 2009 gives 20090205. Month names
  // match in either case but must match whole: "Janu" counts as month 13. In "Feb 5" nothing
  // follows the day, which leaves only the month, 2 * 100 = 200.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"Feb  5 2009", 20090205},
      {"feb 5 2009", 20090205},
      {"Dec 31 1999", 19991231},
      {"NoSpace", 0},
      {"Feb 5", 200},
      {"Foo 5 2009", 20091305},
      {"Feb", 0},
      {nullptr, 0},
      {"Janu 1 2000", 20001301},
  };
  for (const auto& c : cases) {
    // The odd start value shows that an expected 0 was really stored and not just left over.
    int32_t r = -7;
    TestDict::myBuildDate2Long(c.text, &r);
    EXPECT_EQ(r, c.expected) << (c.text ? c.text : "null");
  }
  TestDict::myBuildDate2Long("Feb  5 2009", nullptr);  // no result pointer: nothing stored
  int32_t huge = 0;
  TestDict::myBuildDate2Long("Jan 1 99999999999", &huge);  // cut to 32 bits, no overflow trap
  // The day stands at offset 404, beyond the bytes that are read, so only March remains: 3 * 100 =
  // 300.
  const std::string longDate = "Mar " + std::string(400, ' ') + "7 2001";
  int32_t r = -1;
  TestDict::myBuildDate2Long(longDate.c_str(), &r);  // only 259 bytes are read: no year
  EXPECT_EQ(r, 300);
}

TEST(VersionedDict, BuildTime) {
  // The result is hour * 10000 + minute * 100 + second, so "05:07:09" gives 50709. Missing seconds
  // count as 0, blanks before a number are skipped, and text without a colon gives 0.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"05:07:09", 50709}, {"23:59:58", 235958}, {"no colon", 0},
      {"12:34", 123400},   {"1: 2: 3", 10203},   {nullptr, 0},
  };
  for (const auto& c : cases) {
    int32_t r = -7;
    TestDict::myBuildTime2Long(c.text, &r);
    EXPECT_EQ(r, c.expected) << (c.text ? c.text : "null");
  }
  TestDict::myBuildTime2Long("05:07:09", nullptr);
}

std::vector<std::string> Split(std::string text, char sep, int brackets, int32_t max,
                               int32_t* count) {
  // The parser gets a writable copy and returns pointers to the fields, so they are turned into
  // strings before the buffer goes away.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  std::vector<char*> fields(8, nullptr);
  *count = TestDict::myParseStrFields(buf.data(), sep, brackets, fields.data(), max);
  std::vector<std::string> out;
  // On failure the count is -1, so the loop does not run and the result is empty.
  for (int32_t i = 0; i < *count; ++i) out.emplace_back(fields[static_cast<size_t>(i)]);
  return out;
}

TEST(VersionedDict, ParseStrFields) {
  using V = std::vector<std::string>;
  // More fields than max is a failure, not a cut: "a,,b" has three and gives -1 with room for two.
  // With brackets on, a separator inside them does not split and only the outer pair is removed,
  // so "[a,[b,c]],d" gives "a,[b,c]" and "d". A bracket left open fails.
  const struct {
    const char* text;
    char sep;
    int brackets;
    int32_t max, count;
    V fields;
  } cases[] = {
      {"a,,b", ',', 0, 3, 3, {"a", "", "b"}},
      {"a,,b", ',', 0, 2, -1, {}},
      {"[x,y],z", ',', 1, 3, 2, {"x,y", "z"}},
      {"[x,y],z", ',', 0, 3, 3, {"[x", "y]", "z"}},
      {"[a,[b,c]],d", ',', 1, 3, 2, {"a,[b,c]", "d"}},
      {"[x,y", ',', 1, 3, -1, {}},
      {"", ',', 0, 3, 1, {""}},
      {"", ',', 0, 0, -1, {}},
      {" a \t, b ", ',', 0, 3, 2, {"a", "b"}},
      {"2010-01-01", '-', 0, 3, 3, {"2010", "01", "01"}},
  };
  for (const auto& c : cases) {
    int32_t n = 0;
    const V got = Split(c.text, c.sep, c.brackets, c.max, &n);
    EXPECT_EQ(n, c.count) << c.text;
    EXPECT_EQ(got, c.fields) << c.text;
  }
  char* fields[2];
  EXPECT_EQ(TestDict::myParseStrFields(nullptr, ',', 0, fields, 2), -1);
  char text[] = "a";
  EXPECT_EQ(TestDict::myParseStrFields(text, ',', 0, nullptr, 2), -1);
}

TEST(VersionedDict, AllTrimBlank) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{" \t x y \t", "x y"}, {"  \t ", ""}, {"", ""}, {"abc", "abc"}};
  for (const auto& c : cases) {
    std::string s = c.in;
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    // The returned pointer is the one passed in, so leading blanks are removed by moving the text
    // to the front of the buffer, not by returning a later address.
    EXPECT_EQ(TestDict::myAllTrimBlank(buf.data()), buf.data());
    EXPECT_STREQ(buf.data(), c.out) << '"' << c.in << '"';
  }
  EXPECT_EQ(TestDict::myAllTrimBlank(nullptr), nullptr);
}

TEST(VersionedDict, ResetContentEmptiesTablesAndMappingButKeepsVersion) {
  TestDict d(3, 4);
  d.SetReserved(99);
  d.Build({1, 2}, {{4, {1, 2}}, {5, {2}}});
  const uint16_t ids[] = {2}, cols[] = {1};
  d.Mapper()->AppendStruct(4, ids, cols, 1);
  const tagFIELDINFO f = Field(1, "mapped");
  d.Mapper()->AppendField(&f);
  d.Mapper()->enabled = 1;
  // Makes sure the mapping is in force before the reset: the table lists two fields for structure
  // 4, the mapping only one.
  ASSERT_EQ(d.GetFieldNum(4), 1);

  d.ResetContent();
  EXPECT_EQ(d.GetStructNum(), 0);
  EXPECT_EQ(d.GetFieldNum(4), 0);
  EXPECT_EQ(d.GetFieldID(4, 0), 0);
  EXPECT_EQ(d.GetFieldInfo(1), nullptr);
  EXPECT_EQ(d.GetStructInfo(4), nullptr);
  EXPECT_EQ(d.Mapper()->fieldNum, 0);
  EXPECT_EQ(d.Mapper()->structNum, 0);
  // The switch stays on while the mapped tables are empty, so a mapping loaded later does not
  // depend on the reset for its state.
  EXPECT_EQ(d.Mapper()->enabled, 1);
  EXPECT_EQ(d.GetVersion(), 3);
  EXPECT_EQ(d.GetBuildNo(), 4);
  EXPECT_EQ(d.Reserved(), 99u);
}

TEST(VersionedDict, NoExtendedAttributes) {
  const CQdDict2 d;
  // The cast gives every element the type const char*; a bare nullptr has a type of its own, and
  // the list's element type could not be deduced.
  for (const char* name : {"", "version", "anything", static_cast<const char*>(nullptr)})
    EXPECT_EQ(d.GetExtendAttrib(name), nullptr);
}

TEST(VersionedDict, NullMapperPathOnlyEmptiesTheMapping) {
  TestDict d;
  d.Build({1}, {{4, {1}}});
  const tagFIELDINFO f = Field(1, "mapped");
  d.Mapper()->AppendField(&f);
  EXPECT_EQ(d.LoadFieldsMapper(nullptr, 1), 1);
  EXPECT_EQ(d.Mapper()->fieldNum, 0);
  // The mapping stays switched off although 1 was passed and the call reported success.
  EXPECT_EQ(d.Mapper()->enabled, 0);
}

// A dictionary whose mapper could not be created behaves as one without a mapping, and the
// operations that must keep a mapping refuse instead of pretending.
TEST(VersionedDict, WithoutItsMapperAnswersFromTheTables) {
  TestDict d;
  d.Build({1, 2}, {{4, {1, 2}}});
  // The tables are filled first, so the answers below can only come from them.
  d.DropMapper();
  EXPECT_EQ(d.GetFieldNum(4), 2);
  EXPECT_EQ(d.GetFieldID(4, 1), 2);
  EXPECT_TRUE(SameRecord(d.GetFieldInfo(2), Field(2)));
  EXPECT_NE(d.GetStructInfo(4), nullptr);
  EXPECT_EQ(d.GetMappedFieldNum(4), 2);
  uint16_t column = 1;
  // Without a mapping the column is passed through: the call succeeds and leaves it at 1.
  EXPECT_EQ(d.MappingFieldIndex(4, column), 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(d.LoadFieldsMapper(nullptr, 1), 1);
  // A null path has nothing to store, so the call succeeds without creating a mapper.
  EXPECT_EQ(d.Mapper(), nullptr);
  d.ResetContent();
  EXPECT_EQ(d.GetStructNum(), 0);
  // An operation that stores a mapping first creates the mapper anew.
  d.LoadFieldsMapper("no-such-file.xml", 1);
  // The result of the load is not looked at, only that a mapper exists again.
  EXPECT_NE(d.Mapper(), nullptr);
}

}  // namespace
