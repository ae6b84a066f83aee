/*
 * Checks the escape codec, which turns 18 byte values into a backslash and a letter and back. The
 * tables are compared with rows written out here, then encoding and decoding are tried on fixed
 * cases, tight destinations and round trips. Encode and Decode wrap the codec calls and return the
 * text "<-1>" for a refusal, so results and refusals can be compared alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/Escape.h"
#include "tests/support/CodecCalls.h"
#include "tests/support/Hex.h"

using vz::EscapeDecode;
using vz::EscapeEncode;
using vz::g_EscapeTable;
using vz::g_UnescapeTable;

namespace {

std::string Encode(const std::string& in, int32_t dstSize = -1) {
  // The worst case is two characters for each byte plus the terminator. A negative size stands for
  // this default, so tests that need a negative room call the codec directly.
  if (dstSize < 0) dstSize = static_cast<int32_t>(2 * in.size() + 1);
  return EncodeWith(EscapeEncode, in, dstSize);
}

std::string Decode(const std::string& in, int32_t dstSize = -1) {
  // Decoding never lengthens the text, since a pair becomes one byte, and no room for a terminator
  // is needed.
  if (dstSize < 0) dstSize = static_cast<int32_t>(in.size());
  return DecodeWith(EscapeDecode, in, dstSize);
}

TEST(EscapeTables, ExactlyTheEighteenRows) {
  const std::pair<int, char> rows[] = {
      {0x00, '0'}, {0x01, '1'}, {0x02, '2'}, {0x03, '3'}, {0x04, '4'},  {0x05, '5'},
      {0x06, '6'}, {0x07, '7'}, {0x08, '8'}, {0x09, 't'}, {0x0A, 'n'},  {0x0B, 'b'},
      {0x0C, 'c'}, {0x0D, 'r'}, {0x0E, 'e'}, {0x0F, 'f'}, {0x5C, '\\'}, {0x7C, 's'}};
  unsigned char escape[256], unescape[256];
  // 0xFF marks an entry without a row. Both expected tables start full of it, so a stray extra
  // entry in the real tables fails as surely as a missing one.
  for (int i = 0; i < 256; ++i) escape[i] = unescape[i] = 0xFF;
  for (const auto& r : rows) {
    escape[r.first] = static_cast<unsigned char>(r.second);
    unescape[static_cast<unsigned char>(r.second)] = static_cast<unsigned char>(r.first);
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(g_EscapeTable[i], escape[i]) << "byte " << i;
    EXPECT_EQ(g_UnescapeTable[i], unescape[i]) << "char " << i;
  }
}

TEST(EscapeEncode, EscapesExactlyTheStructuralBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A|\r\n", "A\\s\\r\\n"},
      {"\\", "\\\\"},
      {std::string(1, '\0'), "\\0"},
      {"\t\x0b\x0c\x0e\x0f", "\\t\\b\\c\\e\\f"},
      {"\x10\x7f\x80\xff", "\x10\x7f\x80\xff"},
      {"", ""},
      // A GBK character whose trail byte is 0x7C or 0x5C is escaped byte by byte.
      {"\x81\x7c\x95\x5c", "\x81\\s\x95\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << Hex(c.in);
}

TEST(EscapeEncode, RefusesWhenTextAndTerminatorDoNotFit) {
  const std::string in = "A|\r\n";  // 7 characters encoded
  EXPECT_EQ(Encode(in, 8), "A\\s\\r\\n");
  // The 7 characters would fit, but not the terminator after them.
  EXPECT_EQ(Encode(in, 7), "<-1>");
  EXPECT_EQ(Encode("", 1), "");
  EXPECT_EQ(Encode("", 0), "<-1>");
  // A failed encode writes nothing past dstSize.
  char dst[4] = {'X', 'X', 'X', 'X'};
  const unsigned char src[] = {'|', '|'};
  // Two bars need 5 bytes with the terminator, so the encoder runs out of room after the first
  // pair.
  EXPECT_EQ(EscapeEncode(src, 2, dst, 3), -1);
  EXPECT_EQ(dst[3], 'X');
}

// A backslash must be followed by one of the 18 letters. '9' has no row, and a backslash at the
// end has no letter at all.
TEST(EscapeDecode, ReversesAndRejects) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\\\", "\\"},
      {"A\\s\\r\\n", "A|\r\n"},
      {"a|b\tc", "a|b\tc"},  // raw bytes other than a backslash pass unchanged
      {"\\9", "<-1>"},
      {"\\x", "<-1>"},
      {std::string("\\\0", 2), "<-1>"},
      {"\\\x80", "<-1>"},
      {"\\\xff", "<-1>"},
      {"abc\\", "<-1>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << Hex(c.in);
}

TEST(EscapeDecode, NothingToDecodeAndOverflow) {
  unsigned char dst[1] = {0xEE};
  EXPECT_EQ(EscapeDecode("abc", 0, dst, 0), 0);
  // With nothing to decode the result is 0 even for a null destination and a negative room.
  EXPECT_EQ(EscapeDecode("abc", -5, nullptr, -1), 0);
  EXPECT_EQ(dst[0], 0xEE);
  EXPECT_EQ(Decode("abcd", 3), "<-1>");
  EXPECT_EQ(Decode("abcd", 4), "abcd");
}

TEST(EscapeCode, RoundTripsEveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string twice = all + all;
  const std::string encoded = Encode(twice);
  // The loop variable is unsigned because bytes from 0x80 up would be negative in a signed char
  // and count as below 0x10.
  for (unsigned char c : encoded) EXPECT_FALSE(c < 0x10 || c == '|') << int(c);
  // Each of the 18 values occurs twice and grows by one character: 512 + 36 = 548.
  EXPECT_EQ(encoded.size(), twice.size() + 2 * 18);
  EXPECT_EQ(Decode(encoded), twice);
  // Every single byte and every pair of bytes.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Pairs catch letters read in the wrong place: a backslash and 's' encode to two backslashes
      // and 's', which must not come back as a backslash and a bar.
      std::string s{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(Decode(Encode(s)), s) << Hex(s);
    }
  }
}

}  // namespace
