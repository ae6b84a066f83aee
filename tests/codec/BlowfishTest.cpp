/*
 * Holds the Blowfish codec to known words, to its own block function and, where OpenSSL is built
 * in, to OpenSSL's cipher. Keyed builds a context from key bytes; the tests then encipher buffers
 * in place and decipher them again, so they copy the plain bytes aside first. EncryptBlock works
 * on two 32-bit halves while Encrypt and Decrypt work on bytes, and LoadU32 and StoreU32 carry
 * values between the two views. Encrypt and Decrypt return 1 when done and 0 when they refuse, and
 * a refused call must leave the buffer as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/Blowfish.h"
#include "codec/Coding.h"
#include "tests/support/Hex.h"

#if VZ_HAVE_OPENSSL
// Must come before the header below, which otherwise marks the low-level BF_ functions as
// deprecated in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>
#endif

using vz::CBlowfish;
using vz::kBlowfishInitialTable;
using vz::kBlowfishInitialWords;
using vz::LoadU32;
using vz::StoreU32;

namespace {

// Contexts are 4 KiB; keep them off the test's stack.
std::unique_ptr<CBlowfish> Keyed(const std::string& key) {
  // The length is narrowed to a signed 16-bit number, so a key given here must stay under 32768
  // bytes. Taking a std::string lets keys hold zero bytes.
  return std::make_unique<CBlowfish>(reinterpret_cast<const unsigned char*>(key.data()),
                                     static_cast<int16_t>(key.size()));
}

bool SameSchedule(const CBlowfish& a, const CBlowfish& b) {
  // Both members are arrays, so sizeof covers every word of them and not a pointer.
  return std::memcmp(a.m_dwP, b.m_dwP, sizeof a.m_dwP) == 0 &&
         std::memcmp(a.m_dwS, b.m_dwS, sizeof a.m_dwS) == 0;
}

TEST(BlowfishTable, StandardInitialValues) {
  // First and last words of the P-array and of each S-box (digits of pi).
  EXPECT_EQ(kBlowfishInitialTable[0], 0x243F6A88u);
  EXPECT_EQ(kBlowfishInitialTable[17], 0x8979FB1Bu);
  // The P-array takes indexes 0 to 17 and each S-box the next 256 words, so the boxes start at 18,
  // 274, 530 and 786.
  EXPECT_EQ(kBlowfishInitialTable[18], 0xD1310BA6u);
  EXPECT_EQ(kBlowfishInitialTable[18 + 256], 0x4B7A70E9u);
  EXPECT_EQ(kBlowfishInitialTable[18 + 512], 0xE93D5A68u);
  EXPECT_EQ(kBlowfishInitialTable[18 + 768], 0x3A39CE37u);
  EXPECT_EQ(kBlowfishInitialTable[kBlowfishInitialWords - 1], 0x3AC372E6u);
}

TEST(Blowfish, AllZeroKeyVector) {
  auto bf = Keyed(std::string(8, '\0'));
  uint32_t left = 0, right = 0;
  bf->EncryptBlock(left, right);
  EXPECT_EQ(left, 0x4EF99745u);
  EXPECT_EQ(right, 0x6198DD78u);
  unsigned char block[8] = {};
  ASSERT_EQ(bf->Encrypt(block, 8), 1);
  // The same result as the two words above, each stored low byte first: 0x4EF99745 becomes 45 97
  // F9 4E.
  EXPECT_EQ(Hex(Bytes(block, 8)), "45 97 F9 4E 78 DD 98 61 ");
  ASSERT_EQ(bf->Decrypt(block, 8), 1);
  EXPECT_EQ(Hex(Bytes(block, 8)), "00 00 00 00 00 00 00 00 ");
}

TEST(Blowfish, HalvesAreLittleEndianWords) {
  auto bf = Keyed("byte order key");
  unsigned char block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // The words that the block's bytes form when read low byte first: 01 23 45 67 is 0x67452301.
  uint32_t left = 0x67452301, right = 0xEFCDAB89;
  bf->EncryptBlock(left, right);
  ASSERT_EQ(bf->Encrypt(block, 8), 1);
  EXPECT_EQ(LoadU32(block), left);
  EXPECT_EQ(LoadU32(block + 4), right);
}

TEST(Blowfish, LengthsAndRefusals) {
  auto bf = Keyed("length key");
  unsigned char buf[16];
  for (int i = 0; i < 16; ++i) buf[i] = static_cast<unsigned char>(i);
  const std::string before = Bytes(buf, 16);
  EXPECT_EQ(bf->Encrypt(buf, 0), 1);
  EXPECT_EQ(bf->Decrypt(buf, 0), 1);
  // Only multiples of 8 are accepted. 9 and 15 hold one whole block, and even that one must stay
  // untouched.
  for (uint32_t bad : {1u, 7u, 9u, 15u}) {
    EXPECT_EQ(bf->Encrypt(buf, bad), 0) << bad;
    EXPECT_EQ(bf->Decrypt(buf, bad), 0) << bad;
  }
  EXPECT_EQ(Bytes(buf, 16), before);

  // An unkeyed context, and a key of no bytes, refuse every call and touch nothing.
  auto unkeyed = std::make_unique<CBlowfish>();
  auto empty = Keyed("");
  for (const CBlowfish* c : {unkeyed.get(), empty.get()}) {
    EXPECT_EQ(c->m_nKeyed, 0);
    EXPECT_EQ(c->Encrypt(buf, 8), 0);
    EXPECT_EQ(c->Decrypt(buf, 16), 0);
    // Length 0 succeeds on a keyed context, so this refusal can only come from the missing key.
    EXPECT_EQ(c->Encrypt(buf, 0), 0);
  }
  const unsigned char key[1] = {'k'};
  // A negative key length must leave the context unkeyed, although the pointer is valid.
  auto negative = std::make_unique<CBlowfish>(key, int16_t{-1});
  EXPECT_EQ(negative->Encrypt(buf, 8), 0);
  EXPECT_EQ(Bytes(buf, 16), before);
}

TEST(Blowfish, EcbWithoutChainingAndRoundTrip) {
  // The zero byte is appended as a char because a literal's own terminator is not copied into the
  // string; the key is 16 bytes long.
  auto bf = Keyed(std::string("fifteen chars!!") + '\0');
  std::vector<unsigned char> buf(64);
  // The pattern repeats every 8 bytes (0, 31, up to 217), so all eight plain blocks are equal.
  // Without chaining their enciphered forms must be equal too.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i % 8 * 31);
  const std::vector<unsigned char> plain = buf;
  ASSERT_EQ(bf->Encrypt(buf.data(), 64), 1);
  EXPECT_NE(buf, plain);
  for (size_t off = 8; off < 64; off += 8) {
    EXPECT_EQ(std::memcmp(buf.data(), buf.data() + off, 8), 0) << "block at " << off;
  }
  ASSERT_EQ(bf->Decrypt(buf.data(), 64), 1);
  EXPECT_EQ(buf, plain);
}

// Whole buffers are enciphered several blocks at a time; every length, up to past two full
// groups, must give what the block function gives block by block.
TEST(Blowfish, BuffersOfEveryBlockCountMatchTheBlockFunction) {
  auto bf = Keyed(std::string("fifteen chars!!") + '\0');
  std::mt19937 rng(77);
  for (uint32_t blocks = 0; blocks <= 21; ++blocks) {
    // With 0 blocks data() may be null, and the calls below must still return 1.
    std::vector<unsigned char> buf(8 * blocks);
    for (auto& b : buf) b = static_cast<unsigned char>(rng());
    const std::vector<unsigned char> plain = buf;
    std::vector<unsigned char> want = buf;
    for (uint32_t k = 0; k < blocks; ++k) {
      // The expected bytes come from single block calls, with the same little-endian loads and
      // stores that the buffer form has to use.
      uint32_t l = LoadU32(&want[8 * k]), r = LoadU32(&want[8 * k + 4]);
      bf->EncryptBlock(l, r);
      StoreU32(&want[8 * k], l);
      StoreU32(&want[8 * k + 4], r);
    }
    ASSERT_EQ(bf->Encrypt(buf.data(), 8 * blocks), 1);
    EXPECT_EQ(buf, want) << blocks << " blocks";
    ASSERT_EQ(bf->Decrypt(buf.data(), 8 * blocks), 1);
    EXPECT_EQ(buf, plain) << blocks << " blocks";
  }
}

TEST(Blowfish, KeyBytesAreConsumedCyclically) {
  const std::string key15 = "fifteen chars!!";
  auto k15 = Keyed(key15);
  auto k16 = Keyed(key15 + '\0');
  // With the extra zero byte the key repeats every 16 bytes and not every 15, so the words drawn
  // from it shift and the schedules differ.
  EXPECT_FALSE(SameSchedule(*k15, *k16)) << "the zero byte of a 16-byte key takes part";
  for (const std::string& k : {std::string("a"), std::string("key"),
                               std::string("sixteen byte key"), std::string(7, '\x80')}) {
    // A key and its doubling give the same endless byte stream: "key" and "keykey" both read as
    // keykeykey and so on.
    EXPECT_TRUE(SameSchedule(*Keyed(k), *Keyed(k + k))) << k;
  }
}

#if VZ_HAVE_OPENSSL
// OpenSSL reads each half big-endian; this library reads it little-endian. Swapping the bytes
// of each half around the OpenSSL call makes the two comparable.
void OpenSslEncrypt(const BF_KEY& key, unsigned char block[8], bool encrypt) {
  unsigned char swapped[8], out[8];
  // Mirrors the index within its group of four: 0 to 3 takes 3, 2, 1, 0 and 4 to 7 takes 7, 6, 5,
  // 4. The mapping is its own inverse, so the same expression puts the output back.
  for (int i = 0; i < 8; ++i) swapped[i] = block[(i & ~3) + 3 - (i & 3)];
  BF_ecb_encrypt(swapped, out, &key, encrypt ? BF_ENCRYPT : BF_DECRYPT);
  for (int i = 0; i < 8; ++i) block[i] = out[(i & ~3) + 3 - (i & 3)];
}

TEST(Blowfish, AgreesWithOpenSsl) {
  std::mt19937 rng(3300);
  std::uniform_int_distribution<int> byte(0, 255);
  // 56 bytes is 448 bits, the longest key Blowfish is specified for.
  std::uniform_int_distribution<int> keyLength(1, 56);
  auto key = std::make_unique<BF_KEY>();
  for (int round = 0; round < 300; ++round) {
    std::string k(static_cast<size_t>(keyLength(rng)), '\0');
    for (char& c : k) c = static_cast<char>(byte(rng));
    auto bf = Keyed(k);
    BF_set_key(key.get(), static_cast<int>(k.size()),
               reinterpret_cast<const unsigned char*>(k.data()));
    for (int b = 0; b < 8; ++b) {
      unsigned char mine[8], ref[8];
      // Both copies start from the same random block; each library then works on its own.
      for (int i = 0; i < 8; ++i) mine[i] = ref[i] = static_cast<unsigned char>(byte(rng));
      const std::string plain = Bytes(mine, 8);
      ASSERT_EQ(bf->Encrypt(mine, 8), 1);
      OpenSslEncrypt(*key, ref, true);
      ASSERT_EQ(Hex(Bytes(mine, 8)), Hex(Bytes(ref, 8))) << "key length " << k.size();
      OpenSslEncrypt(*key, ref, false);
      ASSERT_EQ(bf->Decrypt(mine, 8), 1);
      ASSERT_EQ(Bytes(mine, 8), plain);
      ASSERT_EQ(Bytes(ref, 8), plain);
    }
  }
}
#endif

}  // namespace
