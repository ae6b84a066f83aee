/*
 * Checks the decimal readers against fixed texts and the decimal writers against snprintf. The
 * reader cases pin where reading stops: at the first byte that is no digit, or at the given
 * length. The writer cases fill the buffer with '#' before each call, then compare the returned
 * length, the text and the untouched bytes behind the terminator.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/Decimal.h"

using vz::FormatDecimal;
using vz::FormatDecimalUnsigned;
using vz::kDecimalTextSize;
using vz::ParseDecimal;
using vz::ParseDecimalN;

TEST(Decimal, ReadsBlanksSignAndDigitsUpToTheFirstOtherByte) {
  struct Case {
    const char* text;
    // 64 bits wide because the last case, 4294967296, is one more than a uint32_t can hold.
    int64_t value;
  } cases[] = {
      {"123", 123}, {"  \t42abc", 42}, {"-17", -17}, {"+8", 8},     {"", 0},
      {"abc", 0},   {"- 5", 0},        {"007", 7},   {"12 34", 12}, {"4294967296", 4294967296LL}};
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDecimal(nullptr), 0);
  // Cut to the destination's width by conversion.
  EXPECT_EQ(static_cast<uint16_t>(ParseDecimal("65537")), 1);
  // -1 modulo 256 is 255.
  EXPECT_EQ(static_cast<uint8_t>(ParseDecimal("-1")), 255);
}

TEST(Decimal, BoundedFormNeverLooksPastItsLength) {
  const char text[] = {'1', '2', '3', '4'};  // no terminator
  // The digit 3 follows directly, so only the length can end the number at 12.
  EXPECT_EQ(ParseDecimalN(text, 2), 12);
  EXPECT_EQ(ParseDecimalN(text, 4), 1234);
  EXPECT_EQ(ParseDecimalN(text, 0), 0);
  EXPECT_EQ(ParseDecimalN("  ", 2), 0);
}

TEST(Decimal, WritesWhatPrintfWrites) {
  std::vector<int64_t> values = {0,
                                 1,
                                 -1,
                                 9,
                                 10,
                                 -10,
                                 99,
                                 100,
                                 255,
                                 65535,
                                 2147483647,
                                 -2147483647 - 1,
                                 4294967295LL,
                                 1000000000,
                                 999999999};
  // Each side of every change in the number of digits.
  for (int64_t p = 10; p <= 1000000000; p *= 10) {
    // For p = 100 this adds 99, 100 and 101, then their negatives, so the digit count changes
    // under a minus sign too.
    for (const int64_t v : {p - 1, p, p + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937 rng(5);
  // The fixed seed gives the same values on every run, and the cast makes about half of them
  // negative.
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<int32_t>(rng()));
  for (const int64_t v : values) {
    // Nothing is written past the terminator: the writers format straight into a message.
    char want[32], got[kDecimalTextSize + 4];
    // Each value serves both writers by its low 32 bits: 4294967295 is written as -1 here and as
    // 4294967295 by the unsigned form below.
    const int32_t s = static_cast<int32_t>(v);
    std::snprintf(want, sizeof want, "%d", static_cast<int>(s));
    std::memset(got, '#', sizeof got);
    EXPECT_EQ(FormatDecimal(s, got), static_cast<int>(std::strlen(want)));
    EXPECT_STREQ(got, want);
    // For -10 the text and terminator take 4 bytes, so everything from got + 4 on must still be
    // '#'.
    EXPECT_EQ(std::string(got + std::strlen(want) + 1, got + sizeof got),
              std::string(sizeof got - std::strlen(want) - 1, '#'));
    const uint32_t u = static_cast<uint32_t>(v);
    std::snprintf(want, sizeof want, "%u", static_cast<unsigned>(u));
    std::memset(got, '#', sizeof got);
    EXPECT_EQ(FormatDecimalUnsigned(u, got), static_cast<int>(std::strlen(want)));
    EXPECT_STREQ(got, want);
    EXPECT_EQ(std::string(got + std::strlen(want) + 1, got + sizeof got),
              std::string(sizeof got - std::strlen(want) - 1, '#'));
  }
}

TEST(Decimal, FormatsEveryByteValueAsPrintfDoes) {
  // The counter is wider than the byte under test, since a uint8_t would wrap from 255 to 0 and
  // never end the loop.
  for (uint32_t v = 0; v <= 255; ++v) {
    char want[8], got[kDecimalTextSize + 4];
    std::snprintf(want, sizeof want, "%u", static_cast<unsigned>(v));
    std::memset(got, '#', sizeof got);
    const size_t n = std::strlen(want);
    EXPECT_EQ(vz::FormatDecimalByteInline(static_cast<uint8_t>(v), got), static_cast<int>(n)) << v;
    EXPECT_STREQ(got, want);
    EXPECT_EQ(std::string(got + n + 1, got + sizeof got), std::string(sizeof got - n - 1, '#'))
        << v;
  }
}
