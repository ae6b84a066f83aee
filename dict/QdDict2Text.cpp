// The protected text helpers of CQdDict2 with which its constructors turn build dates, build
// times and time stamps into a version and a build number.
#include <cstring>
#include <ctime>
#include <new>

#include "codec/Decimal.h"
#include "dict/DictFileGrammar.h"
#include "dict/LocalTime.h"
#include "dict/QdDict2.h"

using vz::LocalTimeToSeconds;
using vz::ParseDecimal;

namespace {

const size_t kWorkBytes = 260;  // build dates and times are copied to at most 259 bytes

// Copies at most kWorkBytes - 1 bytes of text (null reads as empty) into work, terminated.
void CopyToWork(const char* text, char* work) {
  size_t n = 0;
  if (text != nullptr)
    while (n < kWorkBytes - 1 && text[n] != '\0') ++n;
  if (n) std::memcpy(work, text, n);
  work[n] = '\0';
}

char* SkipSpaces(char* p) {
  while (*p == ' ') ++p;
  return p;
}

int32_t ReadInt(const char* text) {
  return static_cast<int32_t>(ParseDecimal(text));
}

// a * 10000 + b * 100 + c cut to 32 bits, without signed overflow on absurd inputs.
int32_t Compose(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(int64_t(a) * 10000 + int64_t(b) * 100 + int64_t(c)));
}

// x + d cut to int, without signed overflow.
int Shift(int x, int d) {
  return static_cast<int>(static_cast<uint32_t>(int64_t(x) + d));
}

}  // namespace

namespace vz {

uint32_t LocalTimeToSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = Shift(year, -1900);
  tm.tm_mon = Shift(month, -1);
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = 0;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(static_cast<uint64_t>(t));
}

}  // namespace vz

void CQdDict2::myBuildDate2Long(const char* date, int32_t* result) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char work[kWorkBytes];
  CopyToWork(date, work);
  int32_t value = 0;
  char* space = std::strchr(work, ' ');
  if (space != nullptr) {
    *space = '\0';
    char* day = SkipSpaces(space + 1);
    int32_t month = 13;
    for (int32_t i = 0; i < 12; ++i)
      if (vz::NameEquals(work, kMonths[i])) {
        month = i + 1;
        break;
      }
    char* afterDay = std::strchr(day, ' ');
    if (afterDay == nullptr) {
      value = Compose(0, month, 0);
    } else {
      *afterDay = '\0';
      const char* year = SkipSpaces(afterDay + 1);
      value = Compose(ReadInt(year), month, ReadInt(day));
    }
  }
  if (result != nullptr) *result = value;
}

void CQdDict2::myBuildTime2Long(const char* time, int32_t* result) {
  char work[kWorkBytes];
  CopyToWork(time, work);
  int32_t value = 0;
  char* colon = std::strchr(work, ':');
  if (colon != nullptr) {
    *colon = '\0';
    char* minutes = SkipSpaces(colon + 1);
    char* second = std::strchr(minutes, ':');
    // With one colon only there are no seconds: hours and minutes alone.
    int32_t seconds = 0;
    if (second != nullptr) {
      *second = '\0';
      seconds = ReadInt(SkipSpaces(second + 1));
    }
    value = Compose(ReadInt(work), ReadInt(minutes), seconds);
  }
  if (result != nullptr) *result = value;
}

int32_t CQdDict2::myTimeFromString(const char* text) {
  if (text == nullptr) return 0;
  // The work copy holds the whole text and its terminating zero, however long the text is.
  const size_t len = std::strlen(text);
  char* work = new (std::nothrow) char[len + 1];
  if (work == nullptr) return 0;
  std::memcpy(work, text, len + 1);
  int32_t result = 0;
  char* halves[2];
  char* date[3];
  char* clock[3];
  if (myParseStrFields(work, ' ', 0, halves, 2) == 2 &&
      myParseStrFields(halves[0], '-', 0, date, 3) == 3 &&
      myParseStrFields(halves[1], ':', 0, clock, 3) == 3) {
    result = static_cast<int32_t>(LocalTimeToSeconds(ReadInt(date[0]), ReadInt(date[1]),
                                                     ReadInt(date[2]), ReadInt(clock[0]),
                                                     ReadInt(clock[1]), ReadInt(clock[2])));
  }
  delete[] work;
  return result;
}

int32_t CQdDict2::myParseStrFields(char* text, char separator, int brackets, char** fields,
                                   int32_t max) {
  if (text == nullptr || fields == nullptr) return -1;
  int32_t count = 0;
  char* start = text;
  for (char* p = text;; ++p) {
    if (brackets && *p == '[') {
      int depth = 1;
      char* q = p + 1;
      for (; *q != '\0'; ++q) {
        if (*q == '[') {
          ++depth;
        } else if (*q == ']' && --depth == 0) {
          break;
        }
      }
      if (*q == '\0') return -1;
      *p = ' ';
      *q = ' ';
      p = q;  // the loop steps past the closing bracket
      continue;
    }
    if (*p == separator || *p == '\0') {
      if (count >= max) return -1;
      const bool end = *p == '\0';
      fields[count++] = start;
      *p = '\0';
      if (end) break;
      start = p + 1;
    }
  }
  for (int32_t i = 0; i < count; ++i) myAllTrimBlank(fields[i]);
  return count;
}

char* CQdDict2::myAllTrimBlank(char* text) {
  if (text == nullptr) return nullptr;
  size_t lead = 0;
  while (text[lead] == ' ' || text[lead] == '\t') ++lead;
  size_t len = std::strlen(text + lead);
  if (lead) std::memmove(text, text + lead, len + 1);
  while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t')) text[--len] = '\0';
  return text;
}
