/*
 * Checks message items stored in digit code, both appended by position and set by dictionary
 * field. The last argument of the 4X calls turns the coding on or off. Expected wire text comes
 * from the converter itself, so these tests cover how items use the code and not its digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/DigitCode.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/ItemCalls.h"

using vz::DigitCodeConvert;

namespace {

std::string Digits(const std::string& text) {
  // A 1024-byte output holds 1023 digits and the closing zero.
  std::string out(1024, '\0');
  DigitCodeConvert(text.c_str(), &out[0], 1024);
  return out.substr(0, out.find('\0'));
}

TEST(DigitCodeItem, AppendedAndReadBack) {
  Buffer buffer(4096);
  TestMessage m;
  ASSERT_EQ(m.CreateNoDict(buffer.data(), buffer.size()), 0);
  const std::string text = "A|\\\xCA\xFD";
  // 400 bytes would need 1200 digits, but only 1023 fit, which is 341 whole bytes.
  const std::string longText(400, 'q');
  ASSERT_EQ(m.AddItemValue4X(text.c_str(), 1), 1);
  ASSERT_EQ(m.AddItemValue4X(longText.c_str(), 1), 1);
  ASSERT_EQ(m.AddItemValue4X("a|b", 0), 1);
  EXPECT_EQ(ReadItem(m, 0, 0, 0, 0), Digits(text));  // digits only, nothing escaped
  EXPECT_EQ(ReadItem(m, 1, 0, 0, 0).size(), 1023u);  // the first 341 bytes
  EXPECT_EQ(ReadItem(m, 2, 0, 0, 0), "a|b");

  char out[512];
  EXPECT_EQ(std::string(m.GetItemValue4X(0, out, sizeof out, 1)), text);
  EXPECT_EQ(std::string(m.GetItemValue4X(1, out, sizeof out, 1)), longText.substr(0, 341));
  // Room for 3 gives two decoded bytes and the closing zero.
  EXPECT_EQ(std::string(m.GetItemValue4X(0, out, 3, 1)), text.substr(0, 2));
  EXPECT_EQ(std::string(m.GetItemValue4X(2, out, sizeof out, 0)), "a|b");
  // A missing item gives an empty text, not null, when digit-coded.
  EXPECT_STREQ(m.GetItemValue4X(9, out, sizeof out, 1), "");
  EXPECT_EQ(m.GetItemValue4X(9, out, sizeof out, 0), nullptr);
  EXPECT_EQ(m.GetItemValue4X(0, nullptr, 16, 1), nullptr);
}

TEST(DigitCodeItem, SetByFieldAndReadBack) {
  TestDict dict;
  dict.Build({10, 11}, {{4, {10, 11}}});
  Buffer buffer(4096);
  TestMessage m(&dict);
  ASSERT_EQ(m.CreateStruct(4, buffer.data(), buffer.size()), 0);
  ASSERT_EQ(m.SetItemValue4X(11, "x=1&y", 1), 1);
  ASSERT_EQ(m.SetItemValue4X(10, "plain", 0), 1);
  // The fields stand in the structure's order, although field 11 was set first.
  EXPECT_EQ(m.Text(), "plain|" + Digits("x=1&y") + "|");
  char out[64];
  EXPECT_STREQ(m.GetItemValueFromID4X(11, out, sizeof out, 1), "x=1&y");
  EXPECT_STREQ(m.GetItemValueFromID4X(10, out, sizeof out, 0), "plain");
  EXPECT_STREQ(m.GetItemValueFromID4X(12, out, sizeof out, 1), "");
}

}  // namespace
