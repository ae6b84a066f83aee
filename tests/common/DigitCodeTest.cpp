/*
 * Checks the digit code, which writes each byte as three decimal digits, each shifted by its own
 * offset modulo 10. The tests pin the exact digits, the cutting of output that is too short, the
 * round trip of byte values 1 to 255, and the handling of null or missing room. Convert and
 * Unconvert also check that the output pointer is returned.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/DigitCode.h"
#include "tests/support/Hex.h"

using vz::DigitCodeConvert;
using vz::DigitCodeUnconvert;
using vz::kDigitCodeOffsets;

namespace {

std::string Convert(const std::string& text, uint16_t size) {
  // The "X" fill makes a missing closing zero visible: the search would find none and the result
  // would keep the fill.
  std::string out(size_t(size) + 1, 'X');
  EXPECT_EQ(DigitCodeConvert(text.c_str(), &out[0], size), &out[0]);
  return out.substr(0, out.find('\0'));
}

std::string Unconvert(const std::string& digits, uint16_t size) {
  std::string out(size_t(size) + 1, 'X');
  EXPECT_EQ(DigitCodeUnconvert(digits.c_str(), &out[0], size), &out[0]);
  return out.substr(0, out.find('\0'));
}

// The wire form of the digit code: peers decode these very digits.
TEST(DigitCode, SharedOffsetsFixTheWireForm) {
  EXPECT_EQ(kDigitCodeOffsets[0], 7);
  EXPECT_EQ(kDigitCodeOffsets[1], 3);
  EXPECT_EQ(kDigitCodeOffsets[2], 5);
  // Worked through: 0 + 7 = 7, 6 + 3 = 9, and 5 + 5 = 10, of which only the 0 is kept.
  EXPECT_EQ(Convert("A", 16), "790");            // 065
  EXPECT_EQ(Convert("\xff", 16), "980");         // 255
  // The offsets start again with each byte: 001 gives 736 and 100 gives 835.
  EXPECT_EQ(Convert("\x01\x64", 16), "736835");  // 001, 100
}

TEST(DigitCode, ShortOutputsCutTheCode) {
  const std::string text = "hello";
  const std::string all = Convert(text, 1024);
  ASSERT_EQ(all.size(), 15u);
  for (char c : all) EXPECT_TRUE(c >= '0' && c <= '9');
  EXPECT_EQ(Convert(text, 16), all);
  EXPECT_EQ(Convert(text, 8), all.substr(0, 7));  // two bytes and the first digit of the third
  EXPECT_EQ(Convert(text, 7), all.substr(0, 6));  // 3k + 1 holds exactly k bytes
  EXPECT_EQ(Convert(text, 2), all.substr(0, 1));
  EXPECT_EQ(Convert(text, 1), "");
  EXPECT_EQ(Convert("", 16), "");
  EXPECT_EQ(Unconvert(all, 3), "he");
  EXPECT_EQ(Unconvert(all, 1), "");
}

TEST(DigitCode, RoundTripsEveryByteValue) {
  std::string text;
  // Starts at 1 because a zero byte would end the input text.
  for (int b = 1; b < 256; ++b) text.push_back(static_cast<char>(b));
  // Three digits for each of the 255 bytes and one place for the closing zero, an exact fit.
  const std::string digits = Convert(text, 3 * 255 + 1);
  ASSERT_EQ(digits.size(), 765u);
  EXPECT_EQ(Unconvert(digits, 256), text);
}

TEST(DigitCode, LastPartialGroupIsIgnored) {
  const std::string ab = Convert("ab", 16);
  EXPECT_EQ(Unconvert(ab + ab.substr(0, 1), 16), "ab");
  EXPECT_EQ(Unconvert(ab + ab.substr(0, 2), 16), "ab");
  EXPECT_EQ(Unconvert("79", 16), "");
  // Characters that are no digits decode to some byte, never past the text.
  EXPECT_EQ(Unconvert("abcxyz", 16).size(), 2u);
}

TEST(DigitCode, WritesNothingIntoNoRoomOrThroughNull) {
  char out[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(DigitCodeConvert("abc", out, 0), out);
  EXPECT_EQ(DigitCodeUnconvert("790", out, 0), out);
  // The length is given because the array has no closing zero.
  EXPECT_EQ(std::string(out, 4), "XXXX");
  EXPECT_EQ(DigitCodeConvert("abc", nullptr, 16), nullptr);
  EXPECT_EQ(DigitCodeUnconvert("790", nullptr, 16), nullptr);
  EXPECT_EQ(DigitCodeConvert(nullptr, out, 4), out);
  // Null input counts as an empty text, so the old contents must not remain.
  EXPECT_EQ(out[0], '\0');
  // Reset, so that the next check cannot pass on the zero written by the first call.
  out[0] = 'X';
  EXPECT_EQ(DigitCodeUnconvert(nullptr, out, 4), out);
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
