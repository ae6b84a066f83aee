#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "codec/Escape.h"
#include "codec/EscapeShort.h"
#include "tests/support/CodecCalls.h"
#include "tests/support/Hex.h"

using vz::EscapeDecode;
using vz::EscapeEncode;
using vz::g_EscapeTable;
using vz::g_UnescapeTable;
using vz::kShortEscape;
using vz::PlainShort;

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

// The short forms that the message paths compile in, held against the general forms: every
// byte value at every place of every length up to one past the short limit, among fillers that
// sit next to the escaped set (0x10, the marks' neighbours, the marks with the top bit set).
TEST(EscapeShortForms, MatchTheGeneralFormsAtEveryByteAndPlace) {
  const unsigned char kFillers[] = {0x10, 0x5B, 0x5D, 0x7B, 0x7D, 0x8F, 0xDC, 0xFC, 'a'};
  for (uint32_t n = 1; n <= kShortEscape + 1; ++n) {
    for (int b = 0; b < 256; ++b) {
      for (uint32_t p = 0; p < n; ++p) {
        std::string value(n, '\0');
        for (uint32_t k = 0; k < n; ++k) value[k] = static_cast<char>(kFillers[(k + n) % 9]);
        value[p] = static_cast<char>(b);
        const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
        const std::string encoded = Encode(value);
        SCOPED_TRACE(Hex(value));
        ASSERT_EQ(vz::EscapedLength(bytes, n), encoded.size());

        // The plain test: exactly the short values that the code leaves as they are, stored
        // back without a byte outside their place.
        // Both forms (the words run nowhere else where the build has SSE2).
        const bool isPlain = n <= kShortEscape && encoded == value;
        const auto holdsPlain = [&](auto plain) {
          ASSERT_EQ(plain.Load(bytes, n), isPlain);
          if (isPlain) {
            std::string out(n + 2, 'X');
            plain.Store(&out[1]);
            ASSERT_EQ(out, "X" + value + "X");
          }
        };
        holdsPlain(PlainShort());
        holdsPlain(vz::PlainShortWords());
        if (HasFatalFailure()) return;
        // The copy in one step (in assembly on the 32-bit Windows build): nothing stored when
        // the value is not plain.
        std::string copied(n + 2, 'X');
        ASSERT_EQ(vz::CopyPlainShort(bytes, n, &copied[1]), isPlain);
        ASSERT_EQ(copied, isPlain ? "X" + value + "X" : std::string(n + 2, 'X'));
        if (n > kShortEscape) continue;

        // Escaping and unescaping, and the value taken as escaped text (refused where the
        // general decoder refuses, with the same bytes before the refusal).
        std::string chars(2 * n, 'X');
        ASSERT_EQ(chars.substr(0, vz::EscapeShort(bytes, n, &chars[0])), encoded);
        std::vector<unsigned char> back(encoded.size() + 1, 0xEE);
        ASSERT_EQ(
            vz::UnescapeShort(encoded.data(), static_cast<uint32_t>(encoded.size()), back.data()),
            static_cast<int>(n));
        ASSERT_EQ(std::string(back.begin(), back.begin() + n), value);
        ASSERT_EQ(back[n], 0xEE);
        std::vector<unsigned char> general(n, 0), shortForm(n, 0);
        const int generalN = EscapeDecode(value.data(), static_cast<int32_t>(n), general.data(),
                                          static_cast<int32_t>(n));
        ASSERT_EQ(vz::UnescapeShort(value.data(), n, shortForm.data()), generalN);
        ASSERT_EQ(shortForm, general);

        // The 16-byte forms, both of them (the portable ones run nowhere else where the build
        // has SSE2). The test of sixteen bytes, the value in front of a filler.
        if (n > 16) continue;
        std::string sixteen = value + std::string(16 - n, 'a');
        uint64_t words[2];
        std::memcpy(words, sixteen.data(), 16);
        ASSERT_EQ(vz::AnyEscaped(words[0], words[1]), encoded != value);
        ASSERT_EQ(vz::AnyEscapedPortable(words[0], words[1]), encoded != value);
        // The plain-16 test, on 16 readable characters: the item's own when it has no mark,
        // then zeros; nothing stored otherwise.
        const std::string text = value + std::string(16, vz::kEscapeMark);
        const bool noMark = value.find(vz::kEscapeMark) == std::string::npos;
        std::vector<unsigned char> want(17, 0xEE);
        if (noMark) {
          std::fill(want.begin(), want.begin() + 16, 0);
          std::copy(bytes, bytes + n, want.begin());
        }
        for (const auto plain16 : {vz::UnescapePlain16, vz::UnescapePlain16Portable}) {
          std::vector<unsigned char> out(17, 0xEE);
          ASSERT_EQ(plain16(text.data(), n, out.data()), noMark);
          ASSERT_EQ(out, want);
        }
      }
    }
  }
}

// Two pages of memory, the second one inaccessible: a read past the end of the first faults.
class GuardedPage {
 public:
  GuardedPage() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_ = info.dwPageSize;
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD was = 0;
    guarded_ = base_ && VirtualProtect(base_ + size_, size_, PAGE_NOACCESS, &was);
#else
    size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    guarded_ = base_ && mprotect(base_ + size_, size_, PROT_NONE) == 0;
#endif
  }
  ~GuardedPage() {
    if (!base_) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 2 * size_);
#endif
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;
  bool guarded() const {
    return guarded_;
  }
  // The last n bytes of the accessible page.
  char* LastBytes(size_t n) const {
    return base_ + size_ - n;
  }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  bool guarded_ = false;
};

// The count of a value's text (inline on the 32-bit Windows build, by aligned blocks that reach
// past the text): the first zero byte wherever the text starts against the blocks, zeros in
// front of the text and behind its terminator ignored, every other byte value counted.
TEST(TextLength, CountsToTheFirstZeroAtEveryPlace) {
  alignas(64) char room[160];
  for (size_t at = 0; at < 32; ++at) {
    for (size_t n = 0; n <= 48; ++n) {
      for (const char behind : {'\0', 'x'}) {
        std::memset(room, 0, sizeof room);
        for (size_t k = 0; k < n; ++k) room[at + k] = static_cast<char>(1 + (k * 37 + n) % 255);
        for (size_t k = at + n + 1; k < sizeof room; ++k) room[k] = k % 3 ? behind : '\0';
        ASSERT_EQ(vz::TextLength(room + at), n) << "at " << at << ", behind " << int(behind);
      }
    }
  }
  // Texts that end at the last byte of a page with no page after it: nothing past the zero
  // byte's block is read.
  GuardedPage page;
  ASSERT_TRUE(page.guarded());
  for (size_t n = 0; n <= 48; ++n) {
    char* text = page.LastBytes(n + 1);
    std::memset(text, 0x80, n);
    text[n] = '\0';
    ASSERT_EQ(vz::TextLength(text), n);
  }
}

}  // namespace
