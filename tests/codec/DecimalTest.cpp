#include <gtest/gtest.h>

#include <cstring>

#include "codec/Decimal.h"

TEST(Decimal, ReadsBlanksSignAndDigitsUpToTheFirstOtherByte) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"123", 123}, {"  \t42abc", 42}, {"-17", -17}, {"+8", 8},     {"", 0},
      {"abc", 0},   {"- 5", 0},        {"007", 7},   {"12 34", 12}, {"4294967296", 4294967296LL}};
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDecimal(nullptr), 0);
  // Cut to the destination's width by conversion.
  EXPECT_EQ(static_cast<uint16_t>(ParseDecimal("65537")), 1);
  EXPECT_EQ(static_cast<uint8_t>(ParseDecimal("-1")), 255);
}

TEST(Decimal, BoundedFormNeverLooksPastItsLength) {
  const char text[] = {'1', '2', '3', '4'};  // no terminator
  EXPECT_EQ(ParseDecimalN(text, 2), 12);
  EXPECT_EQ(ParseDecimalN(text, 4), 1234);
  EXPECT_EQ(ParseDecimalN(text, 0), 0);
  EXPECT_EQ(ParseDecimalN("  ", 2), 0);
}
