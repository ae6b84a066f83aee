/*
 * Checks item values that pass through two optional stages when written: enciphering into 8-byte
 * blocks, then Base64. Reading undoes them in reverse order, so the flags given to a read decide
 * how far the value is unwrapped. The tests cover round trips for appended items and for
 * dictionary fields, the largest value of each form, and damaged input. The last test calls the
 * four stage functions directly and checks their result codes and untouched outputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Coding.h"
#include "common/CodedValue.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/Hex.h"
#include "tests/support/ItemCalls.h"

using vz::Base64Encode;
using vz::g_Base64DecodeTable;
using vz::g_LibraryCipher;
using vz::LoadU16;
using vz::StoreU16;

namespace {

// When both are set, enciphering runs first and Base64 is applied to the block.
struct Flags {
  int encipher, base64;
};
const Flags kAllFlags[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Labels a failure with the flags and length, since the loops below run many combinations through
// the same assertion.
std::string Name(const Flags& f, size_t n) {
  return "encipher " + std::to_string(f.encipher) + " base64 " + std::to_string(f.base64) +
         " length " + std::to_string(n);
}

// A message without a structure over a buffer large enough for any coded value.
struct Line {
  // Declared before the message, so it is constructed first and destroyed last; the message works
  // on this memory.
  Buffer buffer{140000};
  TestMessage m;
  Line() { EXPECT_EQ(m.CreateNoDict(buffer.data(), buffer.size()), 0); }
};

// Deciphers a block with the library cipher; returns the stored length and the value, or
// "<bad>".
std::string OpenBlock(std::string block, uint16_t* stored = nullptr) {
  if (block.empty() || block.size() % 8 != 0) return "<bad>";
  std::vector<unsigned char> b(block.begin(), block.end());
  // Works in place on the copied vector, so the caller's block is unchanged.
  if (!g_LibraryCipher.Decrypt(b.data(), static_cast<uint32_t>(b.size()))) return "<bad>";
  // The first two bytes of a deciphered block hold the value's length; the value follows and zeros
  // fill the rest.
  const uint16_t n = LoadU16(b.data());
  if (stored) *stored = n;
  // The size is at least 8 here, so the subtraction cannot wrap below zero.
  if (n > b.size() - 2) return "<bad>";
  // The fill bytes are written as zeros.
  for (size_t i = 2 + size_t(n); i < b.size(); ++i) EXPECT_EQ(b[i], 0) << "fill byte " << i;
  return std::string(reinterpret_cast<char*>(b.data()) + 2, n);
}

TEST(CodedItem, RoundTripsEveryFlagCombination) {
  // The lengths surround the places where a form changes size: 6 bytes and the two length bytes
  // fill one cipher block, 7 need a second, and neighbouring lengths leave different remainders
  // for Base64's groups of three.
  const size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 255, 256, 1000, 4099};
  for (const Flags& f : kAllFlags) {
    Line line;
    for (size_t n : lengths) {
      const std::string v = Pattern(n);
      // The values share one line, so a length or separator error in one item also shifts the
      // items read after it.
      ASSERT_EQ(line.m.AddItemBinaryValue(U(v), Len(v), f.encipher, f.base64), 1) << Name(f, n);
    }
    ASSERT_EQ(line.m.AddLine(), 1);
    uint16_t column = 0;
    for (size_t n : lengths) {
      EXPECT_EQ(ReadItem(line.m, column++, f.encipher, f.base64, 0), Pattern(n)) << Name(f, n);
    }
  }
}

TEST(CodedItem, SetItemRoundTripsEveryFlagCombination) {
  TestDict dict;
  dict.Build({10, 11, 12}, {{4, {10, 11, 12}}});
  for (const Flags& f : kAllFlags) {
    for (size_t n : {size_t(0), size_t(6), size_t(7), size_t(300)}) {
      Buffer buffer(4096);
      TestMessage m(&dict);
      ASSERT_EQ(m.CreateStruct(4, buffer.data(), buffer.size()), 0);
      const std::string v = Pattern(n);
      ASSERT_EQ(m.SetItemBinaryValue(11, U(v), Len(v), f.encipher, f.base64), 1) << Name(f, n);
      // Written after the coded field, to show that the two fields do not disturb each other.
      ASSERT_EQ(m.SetItemValue(12, "z"), 1);
      EXPECT_EQ(ReadField(m, 11, f.encipher, f.base64, 0), v) << Name(f, n);
      EXPECT_EQ(ReadField(m, 12, 0, 0, 0), "z");
    }
  }
}

// The largest value of each form is written and read back; one byte more is refused with the
// code of the stage that cannot carry it, and nothing is written.
TEST(CodedItem, LimitsOfEachForm) {
  // A block is the value plus 2 length bytes, rounded up to 8; Base64 gives 4 characters for every
  // 3 bytes begun. One byte too many brings each coded form to 65536, beyond 16 bits: 65527 + 2
  // rounds up to 65536, 49150 bytes make 16384 groups of 4, and 49143 + 2 rounds up to 49152,
  // which again makes 16384 groups.
  struct Case {
    Flags flags;
    size_t largest;
    uint32_t refusal;  // fatal code for largest + 1
  } cases[] = {
      {{0, 0}, 65534, 0},  // plain: only the buffer limits it
      {{1, 0}, 65526, 2},  // its block is 65528 bytes
      {{0, 1}, 49149, 3},  // its Base64 text is 65532 characters
      {{1, 1}, 49142, 3},  // its block of 49144 bytes reaches Base64; 49143 gives 49152
  };
  for (const Case& c : cases) {
    const Flags& f = c.flags;
    {
      Line line;
      const std::string v = Pattern(c.largest);
      ASSERT_EQ(line.m.AddItemBinaryValue(U(v), Len(v), f.encipher, f.base64), 1)
          << Name(f, c.largest);
      EXPECT_EQ(ReadItem(line.m, 0, f.encipher, f.base64, 0), v) << Name(f, c.largest);
    }
    // The plain form has no refusal code to test.
    if (c.refusal == 0) continue;
    Line line;
    ASSERT_EQ(line.m.AddItemValue("kept"), 1);
    // A snapshot of the whole buffer, so that a stray write beyond the used part is noticed too.
    const std::string before = line.buffer.str();
    const std::string v = Pattern(c.largest + 1);
    EXPECT_EQ(line.m.AddItemBinaryValue(U(v), Len(v), f.encipher, f.base64), 0);
    EXPECT_EQ(line.m.GetLastFatalError(), c.refusal) << Name(f, c.largest + 1);
    // This is the used length with "kept" alone; the refused item must not be counted.
    EXPECT_EQ(line.m.GetUsedBufferLen(), 6u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both large buffers on failure.
    EXPECT_TRUE(line.buffer.str() == before) << "a refused value wrote into the buffer";
  }
}

TEST(CodedItem, SetItemRefusesValuesBeyondTheLimits) {
  TestDict dict;
  dict.Build({10, 11}, {{4, {10, 11}}});
  // Each length is one more than the largest value its form can carry.
  const std::pair<Flags, size_t> cases[] = {{{1, 0}, 65527}, {{0, 1}, 49150}, {{1, 1}, 49143}};
  for (const auto& c : cases) {
    Buffer buffer(200000);
    TestMessage m(&dict);
    ASSERT_EQ(m.CreateStruct(4, buffer.data(), buffer.size()), 0);
    ASSERT_EQ(m.SetItemValue(10, "a"), 1);
    const std::string v = Pattern(c.second);
    EXPECT_EQ(m.SetItemBinaryValue(11, U(v), Len(v), c.first.encipher, c.first.base64), 0);
    // With both flags the cipher stage still succeeds, as 49143 bytes give a block of 49152;
    // Base64 then fails, so its code 3 is reported rather than 2.
    EXPECT_EQ(m.GetLastFatalError(), c.first.base64 ? 3u : 2u) << Name(c.first, c.second);
    // The first field keeps its value and the refused one stays empty.
    EXPECT_EQ(m.Text(), "a||");
  }
}

TEST(CodedItem, BlockLengthsOfTheEncipheredForm) {
  // Pairs of value length and block length. The two length bytes are added before rounding up to
  // 8: 6 gives 8, 7 gives 9 and so 16, and 15 gives 17 and so 24. Even an empty value takes one
  // block.
  const std::pair<size_t, size_t> cases[] = {{6, 8}, {7, 16}, {0, 8}, {14, 16}, {15, 24}};
  for (const auto& c : cases) {
    Line line;
    const std::string v = Pattern(c.first);
    ASSERT_EQ(line.m.AddItemBinaryValue(U(v), Len(v), 1, 0), 1);
    // Reading without flags returns the block as it was stored.
    const std::string block = ReadItem(line.m, 0, 0, 0, 0);
    EXPECT_EQ(block.size(), c.second) << "value of " << c.first;
    uint16_t stored = 0;
    EXPECT_EQ(OpenBlock(block, &stored), v);
    EXPECT_EQ(stored, c.first);
    EXPECT_EQ(ReadItem(line.m, 0, 1, 0, 0), v);
  }
}

TEST(CodedItem, ReadWithOtherFlagsGivesAnEarlierStage) {
  const std::string v = "secret|value";
  Line line;
  // The same value twice: item 0 goes through both stages, item 1 through the cipher only.
  ASSERT_EQ(line.m.AddItemBinaryValue(U(v), Len(v), 1, 1), 1);
  ASSERT_EQ(line.m.AddItemBinaryValue(U(v), Len(v), 1, 0), 1);
  const std::string block = ReadItem(line.m, 0, 0, 1, 0);  // Base64 undone, block left
  EXPECT_EQ(block.size(), 16u);
  EXPECT_EQ(OpenBlock(block), v);
  std::vector<char> text(64);
  // 16 bytes are five full groups of three and one byte over, so six groups of 4 characters.
  ASSERT_EQ(Base64Encode(U(block), 16, text.data(), 64), 24);
  EXPECT_EQ(ReadItem(line.m, 0, 0, 0, 0), std::string(text.data(), 24));  // the Base64 text
  EXPECT_EQ(OpenBlock(ReadItem(line.m, 1, 0, 0, 0)), v);
  EXPECT_EQ(ReadItem(line.m, 1, 1, 0, 0), v);
}

TEST(CodedItem, UnreadableBlocksAreRefused) {
  unsigned char block[8] = {0};
  StoreU16(block, 7);  // one more than the 6 bytes an 8-byte block can carry
  // Enciphered properly, so deciphering itself works and the refusal has to come from the check of
  // the stored length.
  ASSERT_EQ(g_LibraryCipher.Encrypt(block, 8), 1);
  // The counterpart with the largest length that fits, which must be readable.
  unsigned char fits[8] = {0};
  StoreU16(fits, 6);
  ASSERT_EQ(g_LibraryCipher.Encrypt(fits, 8), 1);
  Line line;
  // Added without flags, so the bytes are stored uncoded and a fault can only show up when they
  // are read.
  ASSERT_EQ(line.m.AddItemBinaryValue(block, 8, 0, 0), 1);
  ASSERT_EQ(line.m.AddItemBinaryValue(U("1234567"), 7, 0, 0), 1);  // no whole block
  ASSERT_EQ(line.m.AddItemBinaryValue(nullptr, 0, 0, 0), 1);       // nothing to decipher
  ASSERT_EQ(line.m.AddItemBinaryValue(fits, 8, 0, 0), 1);
  ASSERT_EQ(line.m.AddItemValue("YWJ"), 1);  // no whole Base64 group
  // A whole group of four, but "!" is outside the Base64 alphabet.
  ASSERT_EQ(line.m.AddItemValue("Y!=="), 1);
  EXPECT_EQ(ReadItem(line.m, 0, 1, 0, 0), "<fail>");
  EXPECT_EQ(ReadItem(line.m, 1, 1, 0, 0), "<fail>");
  EXPECT_EQ(ReadItem(line.m, 2, 1, 0, 0), "<fail>");
  // Zero bytes in the value are returned in full and do not end it.
  EXPECT_EQ(ReadItem(line.m, 3, 1, 0, 0), std::string(6, '\0'));
  EXPECT_EQ(ReadItem(line.m, 4, 0, 1, 0), "<fail>");
  EXPECT_EQ(ReadItem(line.m, 5, 0, 1, 0), "<fail>");
  EXPECT_EQ(ReadItem(line.m, 2, 0, 1, 0), "");  // an empty item stays empty through Base64
}

TEST(CodedItem, CodedTextHoldsOnlyBase64Characters) {
  TestDict dict;
  dict.Build({10}, {{4, {10}}});
  const std::string text = "A|B\\C\r\n\xCA\xFD";
  Line line;
  // Only the first flag is passed, yet both stages apply. The text has 9 bytes; with the length
  // bytes that is 11, rounded up to a 16-byte block, which makes the 24 characters expected below.
  // Base64 alone would give 12.
  ASSERT_EQ(line.m.AddItemValue(text.c_str(), 1), 1);
  ASSERT_EQ(line.m.AddItemBinaryValue(nullptr, 0, 0, 1), 1);
  EXPECT_EQ(line.m.Text().substr(line.m.Text().size() - 2), "||");  // the empty value: "|"
  const std::string item = ReadItem(line.m, 0, 0, 0, 0);
  EXPECT_EQ(item.size(), 24u);
  // An entry of 64 marks a byte outside the alphabet; the padding character has to be allowed
  // separately.
  for (unsigned char c : item) EXPECT_TRUE(g_Base64DecodeTable[c] != 64 || c == '=') << int(c);
  char out[64];
  EXPECT_STREQ(line.m.GetItemValue(0, out, sizeof out, 1, 0), text.c_str());

  Buffer buffer(256);
  TestMessage request(&dict);
  ASSERT_EQ(request.CreateStruct(4, buffer.data(), buffer.size()), 0);
  ASSERT_EQ(request.SetItemValue(10, text.c_str(), 1), 1);
  // The 24 Base64 characters and the bar that ends the field.
  EXPECT_EQ(request.Text().size(), 25u);
  EXPECT_STREQ(request.GetItemValueFromID(10, out, sizeof out, 1, 0), text.c_str());
}

}  // namespace

// The four stages share one convention: 0 when done, else the code naming the failure, and the
// output left as it was. A stage that answered a refusal with 0 would pass garbage on.
TEST(CodedStages, ReturnZeroOrTheCodeOfTheFailure) {
  using Stage =
      uint32_t (*)(const unsigned char*, uint32_t, vz::Scratch&, const unsigned char**, uint32_t*);
  unsigned char block[8] = {0};
  StoreU16(block, 7);  // more than the 6 bytes an 8-byte block carries
  ASSERT_EQ(g_LibraryCipher.Encrypt(block, 8), 1);
  // One byte over the cipher limit; its first 49150 bytes are one over the Base64 limit.
  const std::string big = Pattern(65527);
  struct Case {
    const char* name;
    Stage stage;
    std::string input;
    uint32_t code;
  } cases[] = {
      {"encipher", vz::EncipherItemValue, "value", 0},
      {"encipher too long", vz::EncipherItemValue, big, vz::kQdErrCipher},
      {"base64", vz::Base64EncodeItemValue, "value", 0},
      {"base64 too long", vz::Base64EncodeItemValue, big.substr(0, 49150), vz::kQdErrBase64},
      {"unbase64", vz::Base64DecodeItemValue, "dmFsdWU=", 0},
      {"unbase64 short group", vz::Base64DecodeItemValue, "dmF", vz::kQdErrBase64},
      {"unbase64 bad character", vz::Base64DecodeItemValue, "dm!=", vz::kQdErrBase64},
      {"decipher no whole block", vz::DecipherItemValue, "1234567", vz::kQdErrCipher},
      {"decipher empty", vz::DecipherItemValue, "", vz::kQdErrCipher},
      {"decipher stored length too long", vz::DecipherItemValue,
       std::string(reinterpret_cast<char*>(block), 8), vz::kQdErrCipher},
  };
  for (const Case& c : cases) {
    // A new scratch for each case, so no output can be left over from an earlier one.
    vz::Scratch scratch;
    const unsigned char* out = nullptr;
    // The null pointer and this odd length are markers: a failing stage must leave both as they
    // are.
    uint32_t outLength = 12345;
    EXPECT_EQ(c.stage(U(c.input), Len(c.input), scratch, &out, &outLength), c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(out, nullptr) << c.name;
      EXPECT_EQ(outLength, 12345u) << c.name;
    } else {
      // Only the pointer is checked here; the round trips above cover the contents.
      EXPECT_NE(out, nullptr) << c.name;
    }
  }
}
