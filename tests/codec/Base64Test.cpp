#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/VectorLevel.h"
#include "tests/support/CodecCalls.h"
#include "tests/support/Hex.h"

#if VZ_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

using vz::Base64Decode;
using vz::Base64Encode;
using vz::g_Base64DecodeTable;
using vz::GetBase64VectorLevel;
using vz::kVectorNone;
using vz::SetBase64VectorLevel;

namespace {

std::string Encode(const std::string& in, int32_t dstSize = -1) {
  if (dstSize < 0) dstSize = static_cast<int32_t>(4 * ((in.size() + 2) / 3) + 1);
  return EncodeWith(Base64Encode, in, dstSize);
}

std::string Decode(const std::string& in, int32_t dstSize = -1) {
  if (dstSize < 0) dstSize = static_cast<int32_t>(in.size());
  return DecodeWith(Base64Decode, in, dstSize);
}

TEST(Base64Table, AlphabetValuesAndSixtyFourElsewhere) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int c = 0; c < 256; ++c) {
    const size_t at = alphabet.find(static_cast<char>(c));
    const int want = (c != 0 && at != std::string::npos) ? static_cast<int>(at) : 64;
    EXPECT_EQ(g_Base64DecodeTable[c], want) << "char " << c;
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"\xff\xfe\xfd", "//79"},
      {std::string(3, '\0'), "AAAA"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(Encode(v.first), v.second) << Hex(v.first);
    EXPECT_EQ(Decode(v.second), v.first) << v.second;
  }
}

TEST(Base64Encode, RefusesWhenTextAndTerminatorDoNotFit) {
  EXPECT_EQ(Encode("abc", 5), "YWJj");
  EXPECT_EQ(Encode("abc", 4), "<-1>");
  EXPECT_EQ(Encode("abcd", 8), "<-1>");  // the second group fits, its terminator does not
  EXPECT_EQ(Encode("abcd", 6), "<-1>");  // the second group does not fit
  EXPECT_EQ(Encode("", 1), "");
  EXPECT_EQ(Encode("", 0), "<-1>");
  char dst[1] = {'X'};
  EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("a"), 1, dst, -1), -1);
  EXPECT_EQ(dst[0], 'X');
}

TEST(Base64Decode, GroupsAreDecodedOneByOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"YQ==YWI=", "aab"},      {"YWI=YWJj", "ababc"},
      {"YQ==YQ==YQ==", "aaa"},  {"YT==", "a"},  // fill bits not zero
      {"YWJ=", "ab"},                           // same for a two-byte group
      {"////", "\xff\xff\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.first), c.second) << c.first;
}

TEST(Base64Decode, Refusals) {
  const std::string refused[] = {
      "Y===",                   // three pads
      "====",                   // four pads
      "YQ=a",                   // pad followed by a letter
      "Y=Q=",                   // pad in the second-to-last place before a letter
      "=YWJ",                   // pad first
      std::string("YW\0j", 4),  // zero byte
      "YW J",
      "YW\nJ",
      "YW-J",
      "YW_J",
      "YW\x80J",
      "YW\xffJ",  // outside the alphabet
      "YWJjY",
      "YWJ",
      "Y",        // not whole groups
      "YWJjYQ=",  // a short final group
  };
  for (const auto& s : refused) EXPECT_EQ(Decode(s), "<-1>") << Hex(s);
}

TEST(Base64Decode, OverflowAndNothingToDecode) {
  EXPECT_EQ(Decode("YWJj", 2), "<-1>");
  EXPECT_EQ(Decode("YWJj", 3), "abc");
  EXPECT_EQ(Decode("YWI=", 2), "ab");
  EXPECT_EQ(Decode("YWI=", 1), "<-1>");
  EXPECT_EQ(Decode("YQ==", 1), "a");
  EXPECT_EQ(Decode("YQ==", 0), "<-1>");
  unsigned char dst[1] = {0xEE};
  EXPECT_EQ(Base64Decode("YWJj", 0, dst, 1), 0);
  EXPECT_EQ(Base64Decode("YWJj", -4, dst, 1), 0);
  EXPECT_EQ(dst[0], 0xEE);
  // A short final group is refused before anything is written.
  EXPECT_EQ(Base64Decode("YWJjYW", 6, dst, 1), -1);
  EXPECT_EQ(dst[0], 0xEE);
}

TEST(Base64Decode, ReadsNoFurtherThanSrcLen) {
  // Exactly srcLen bytes on the heap: a read past them is caught by the address sanitizer.
  const std::string text = "YWJjYQ==";
  std::vector<char> exact(text.begin(), text.end());
  unsigned char dst[8];
  EXPECT_EQ(Base64Decode(exact.data(), 8, dst, 8), 4);
  EXPECT_EQ(Base64Decode(exact.data(), 4, dst, 8), 3);
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (size_t len = 0; len <= all.size(); ++len) {
    const std::string s = all.substr(256 - len);
    const std::string e = Encode(s);
    ASSERT_EQ(e.size(), 4 * ((len + 2) / 3)) << len;
    ASSERT_EQ(Decode(e, static_cast<int32_t>(len)), s) << len;
  }
}

// Texts mostly of the alphabet with pads and other bytes strewn in, at random lengths (whole
// groups or not) and rooms: the vector form refuses exactly where the portable form does, and
// leaves the same bytes in dst, those written before a refused group included.
TEST(Base64Decode, VectorFormKeepsThePortableBytesOnEveryText) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const int found = GetBase64VectorLevel();
  std::mt19937 rng(3232);
  for (int round = 0; round < 20000; ++round) {
    std::string text(rng() % 80, 'A');
    for (char& c : text) {
      const unsigned r = rng() % 1000;
      c = r < 985 ? alphabet[r % 64] : r < 993 ? '=' : static_cast<char>(rng());
    }
    const int32_t room = static_cast<int32_t>(rng() % 64);
    std::vector<unsigned char> portable(static_cast<size_t>(room), 0xEE), vector = portable;
    SetBase64VectorLevel(kVectorNone);
    const int p =
        Base64Decode(text.data(), static_cast<int32_t>(text.size()), portable.data(), room);
    SetBase64VectorLevel(found);
    const int v = Base64Decode(text.data(), static_cast<int32_t>(text.size()), vector.data(), room);
    ASSERT_EQ(v, p) << text << " room " << room;
    ASSERT_EQ(vector, portable) << text << " room " << room;
  }
}

#if VZ_HAVE_OPENSSL
TEST(Base64, AgreesWithOpenSsl) {
  std::mt19937 rng(20240505);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 300);
  for (int round = 0; round < 2000; ++round) {
    std::string s(static_cast<size_t>(length(rng)), '\0');
    for (char& c : s) c = static_cast<char>(byte(rng));
    std::vector<unsigned char> ref(4 * ((s.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(s.data()),
                                  static_cast<int>(s.size()));
    const std::string want(reinterpret_cast<char*>(ref.data()), static_cast<size_t>(n));
    ASSERT_EQ(Encode(s), want) << Hex(s);

    // EVP_DecodeBlock returns whole groups of three, pads decoded as zero bytes.
    if (want.empty()) continue;
    std::vector<unsigned char> back(want.size());
    const int m = EVP_DecodeBlock(back.data(), ref.data(), n);
    ASSERT_EQ(m, static_cast<int>(want.size() / 4 * 3));
    ASSERT_EQ(Decode(want), std::string(reinterpret_cast<char*>(back.data()), s.size()));
  }
}

TEST(Base64Decode, AgreesWithOpenSslOnUnpaddedText) {
  // Any text of whole unpadded groups over the alphabet decodes, with OpenSSL and here alike.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(4648);
  std::uniform_int_distribution<size_t> pick(0, 63);
  std::uniform_int_distribution<int> groups(1, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string text(4 * static_cast<size_t>(groups(rng)), 'A');
    for (char& c : text) c = alphabet[pick(rng)];
    std::vector<unsigned char> ref(text.size());
    const int m = EVP_DecodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    ASSERT_EQ(m, static_cast<int>(text.size() / 4 * 3));
    ASSERT_EQ(Decode(text), std::string(reinterpret_cast<char*>(ref.data()), ref.size() / 4 * 3))
        << text;
  }
}
#endif

}  // namespace
