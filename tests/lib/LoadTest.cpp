// What the load-time steps leave behind, checked with no set-up call: the test program runs the
// same load notice as the library itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"
#include "lib/Library.h"
#include "tests/support/Hex.h"
#include "vz_library_key.h"

using vz::Base64Decode;
using vz::Base64Encode;
using vz::CBlowfish;
using vz::EscapeEncode;
using vz::g_LibraryCipher;
using vz::g_LineSeparatorLength;

namespace {

TEST(LibraryLoad, LineSeparatorLengthIsTwo) {
  EXPECT_EQ(g_LineSeparatorLength, 2);
}

TEST(LibraryLoad, CodecsWorkWithoutSetUp) {
  const unsigned char raw[] = {'a', '|', '\r', '\n', 0};
  char escaped[16];
  EXPECT_EQ(EscapeEncode(raw, 5, escaped, 16), 9);
  EXPECT_STREQ(escaped, "a\\s\\r\\n\\0");

  char text[16];
  EXPECT_EQ(Base64Encode(raw, 5, text, 16), 8);
  EXPECT_STREQ(text, "YXwNCgA=");
  unsigned char back[8];
  ASSERT_EQ(Base64Decode(text, 8, back, 8), 5);
  EXPECT_EQ(Bytes(back, 5), Bytes(raw, 5));
}

TEST(LibraryLoad, LibraryCipherIsKeyedWithTheLibraryKey) {
  EXPECT_EQ(g_LibraryCipher.m_nKeyed, 1);
  unsigned char block[8] = {'8', ' ', 'b', 'y', 't', 'e', 's', '!'};
  const std::string plain = Bytes(block, 8);
  ASSERT_EQ(g_LibraryCipher.Encrypt(block, 8), 1);
  EXPECT_NE(Bytes(block, 8), plain);

  // The same as a context keyed here with the 16 bytes of the library key.
  auto fresh = std::make_unique<CBlowfish>(kVzLibraryKey, int16_t{16});
  unsigned char expected[8] = {'8', ' ', 'b', 'y', 't', 'e', 's', '!'};
  ASSERT_EQ(fresh->Encrypt(expected, 8), 1);
  EXPECT_EQ(Bytes(block, 8), Bytes(expected, 8));

  ASSERT_EQ(g_LibraryCipher.Decrypt(block, 8), 1);
  EXPECT_EQ(Bytes(block, 8), plain);
}

}  // namespace
