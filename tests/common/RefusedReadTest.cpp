// A refused read leaves its output empty, whatever path it took: every read form over damaged
// items (a bad escape anywhere in short and long items, a lone final backslash, bad Base64, a bad
// enciphered block), with an output pre-filled with a marker, at every vector level of the
// codecs. The part of the output that a refused read zero-fills must hold zeros only; the bytes
// beyond it must keep the marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"
#include "codec/VectorLevel.h"
#include "stream/ByteStream.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/ItemCalls.h"

using vz::Base64Decode;
using vz::Base64Encode;
using vz::EscapeDecode;
using vz::g_LibraryCipher;
using vz::GetBase64VectorLevel;
using vz::GetEscapeVectorLevel;
using vz::kVectorNone;
using vz::SetBase64VectorLevel;
using vz::SetEscapeVectorLevel;

namespace {

constexpr unsigned char kMark = 0x5A;
constexpr uint32_t kCur = CQdCommon::kCurrentLine;

// Which coded stages refuse an item: the escape code refuses under every flag; bad Base64 only
// when the Base64 stage runs; a bad block only when both coded stages run.
enum Refuses { kAlways, kWithBase64, kWithBoth };

struct Damaged {
  std::string item;  // the item's text as it stands in the message
  Refuses refuses;
  std::string what;
};

std::string Base64Of(const std::string& bytes) {
  std::vector<char> text(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = Base64Encode(U(bytes), static_cast<uint32_t>(bytes.size()), text.data(),
                             static_cast<int32_t>(text.size()));
  return std::string(text.data(), static_cast<size_t>(n));
}

// An enciphered block of 8 bytes whose stored length (0xFFFF) exceeds the block.
std::string BadBlock() {
  unsigned char block[8] = {0xFF, 0xFF, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(g_LibraryCipher.Encrypt(block, 8), 1);
  return Base64Of(std::string(reinterpret_cast<char*>(block), 8));
}

// How the escaped text before the damage is made: plain letters; letters with a valid pair
// every seven characters, so that the vector decoder has blocks with pairs before the bad one;
// nothing but pairs, so that it takes the bad block byte by byte as a dense one.
enum LeadKind { kPlain, kSparse, kDense };

std::string Lead(size_t n, LeadKind kind) {
  std::string s;
  while (s.size() < n) {
    const bool pair =
        s.size() + 2 <= n && (kind == kDense || (kind == kSparse && s.size() % 7 == 6));
    s += pair ? (s.size() % 4 ? "\\\\" : "\\n") : "a";
  }
  return s;
}

const char* Named(LeadKind kind) {
  return kind == kPlain ? "" : kind == kSparse ? " with pairs" : " of pairs";
}

std::vector<Damaged> DamagedItems() {
  std::vector<Damaged> table;
  std::vector<size_t> leads;
  for (size_t n = 0; n <= 40; ++n) leads.push_back(n);  // every place in and across blocks
  // 4100: an item longer than the scratch kept on the stack.
  for (size_t n : {47, 48, 63, 64, 80, 81, 100, 160, 250, 4100}) leads.push_back(n);
  for (size_t n : leads) {
    for (LeadKind kind : {kPlain, kSparse, kDense}) {
      for (const char* bad : {"\\q", "\\9", "\\\xFF"}) {
        for (size_t tail : {0, 3, 100}) {
          table.push_back({Lead(n, kind) + bad + std::string(tail, 'b'), kAlways,
                           "bad escape after " + std::to_string(n) + Named(kind) + ", tail " +
                               std::to_string(tail)});
        }
      }
      table.push_back({Lead(n, kind) + "\\", kAlways,
                       "lone backslash after " + std::to_string(n) + Named(kind)});
    }
  }
  const std::string good = Base64Of("hello, world");
  table.push_back({"YQ=*", kWithBase64, "bad Base64 character"});
  table.push_back({"YQ", kWithBase64, "Base64 of no whole group"});
  table.push_back({good + "Y===", kWithBase64, "Base64 group of three pads"});
  table.push_back({good.substr(0, 8) + "!" + good.substr(9), kWithBase64, "Base64 broken inside"});
  table.push_back({BadBlock(), kWithBoth, "stored length beyond the block"});
  table.push_back({Base64Of("12345"), kWithBoth, "block of no multiple of 8"});
  return table;
}

bool Refused(Refuses r, int encipher, int base64) {
  return r == kAlways || (r == kWithBase64 && base64) || (r == kWithBoth && encipher && base64);
}

// An answer with the damaged item in the header's message, cookie and next-page columns, and in
// column 1 (field 11) of its one row.
struct Answer {
  TestDict dict;
  std::string bytes;
  TestMessage m{&dict};
  explicit Answer(const std::string& item)
      : bytes("0|" + item + "|0|" + item + "|" + item + "|\r\nx|" + item + "|y|\r\n") {
    dict.Build({10, 11, 12}, {{4, {10, 11, 12}}});
    bytes.push_back('\0');
    EXPECT_EQ(m.CreateStructToRead(4, &bytes[0], static_cast<uint32_t>(bytes.size())), 0);
  }
};

// One read into out (pre-filled with the marker); true when it reported success.
using Read = std::function<bool(CQdCommon&, unsigned char* out, uint16_t room, int e, int b)>;

struct Form {
  const char* name;
  bool text;   // a text read: room is its size; the first size - 1 bytes are zero-filled
  bool coded;  // takes the coded flags (text reads pass one flag as both)
  Read read;
};

char* C(unsigned char* p) {
  return reinterpret_cast<char*>(p);
}

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"GetItemBinaryValueWithMapper 0", false, true,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int e, int b) {
         uint16_t len = 0xBEEF;
         const int r = m.GetItemBinaryValueWithMapper(1, n, o, &len, e, b, kCur, 0);
         EXPECT_TRUE(r == 1 || len == 0xBEEF) << "length changed by a refusal";
         return r == 1;
       }},
      {"GetItemBinaryValue", false, true,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int e, int b) {
         uint16_t len = 0xBEEF;
         const int r = m.GetItemBinaryValue(1, n, o, &len, e, b, kCur);
         EXPECT_TRUE(r == 1 || len == 0xBEEF) << "length changed by a refusal";
         return r == 1;
       }},
      {"GetItemBinaryValueFromID", false, true,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int e, int b) {
         uint16_t len = 0xBEEF;
         const int r = m.GetItemBinaryValueFromID(11, n, o, &len, e, b, kCur);
         EXPECT_TRUE(r == 1 || len == 0xBEEF) << "length changed by a refusal";
         return r == 1;
       }},
      {"GetItemValueWithMapper 0", true, true,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int e, int) {
         return m.GetItemValueWithMapper(1, C(o), n, e, kCur, 0) != nullptr;
       }},
      {"GetItemValue", true, true,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int e, int) {
         return m.GetItemValue(1, C(o), n, e, kCur) != nullptr;
       }},
      {"GetItemValueFromID", true, true,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int e, int) {
         return m.GetItemValueFromID(11, C(o), n, e, kCur) != nullptr;
       }},
      {"GetItemValue4X plain", true, false,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int, int) {
         return m.GetItemValue4X(1, C(o), n, 0) != nullptr;
       }},
      {"GetItemValueFromID4X plain", true, false,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int, int) {
         return m.GetItemValueFromID4X(11, C(o), n, 0) != nullptr;
       }},
      {"GetErrmsg", true, false,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int, int) {
         return m.GetErrmsg(C(o), n) != nullptr;
       }},
      {"GetCookies", true, false,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int, int) {
         return m.GetCookies(C(o), n) != nullptr;
       }},
      {"GetNextPageId", true, false,
       [](CQdCommon& m, unsigned char* o, uint16_t n, int, int) {
         return m.GetNextPageId(C(o), n) != nullptr;
       }},
  };
  return forms;
}

// Runs body at the portable level and at every vector level the processor has, for both codecs.
void AtEveryVectorLevel(const std::function<void(int)>& body) {
  const int escape = GetEscapeVectorLevel();
  const int base64 = GetBase64VectorLevel();
  const int top = escape > base64 ? escape : base64;
  for (int level = kVectorNone; level <= top; ++level) {
    SetEscapeVectorLevel(level <= escape ? level : escape);
    SetBase64VectorLevel(level <= base64 ? level : base64);
    body(level);
  }
  SetEscapeVectorLevel(escape);
  SetBase64VectorLevel(base64);
}

// The first index in [from, to) where out differs from want, or to.
size_t FirstOther(const std::vector<unsigned char>& out, size_t from, size_t to,
                  unsigned char want) {
  while (from < to && out[from] == want) ++from;
  return from;
}

TEST(RefusedRead, EveryFormLeavesItsOutputEmpty) {
  const std::vector<Damaged> table = DamagedItems();
  AtEveryVectorLevel([&](int level) {
    for (const Damaged& d : table) {
      Answer a(d.item);
      const uint16_t itemLen = static_cast<uint16_t>(d.item.size());
      // Room for the escaped text (the plain item decoded straight into the output), more than
      // it, and less (decoded in scratch first), down to a single byte.
      const uint16_t rooms[] = {itemLen, static_cast<uint16_t>(itemLen + 1), 300, 5, 1};
      for (const Form& f : Forms()) {
        for (int flags = 0; flags < 4; ++flags) {
          const int e = flags & 1, b = flags >> 1;
          if (f.text && e != b) continue;  // one coded flag for both stages
          if (!f.coded && flags != 0) continue;
          if (!Refused(d.refuses, e, b)) continue;
          for (uint16_t room : rooms) {
            if (room == 0) continue;
            std::vector<unsigned char> out(room + 16u, kMark);
            const bool ok = f.read(a.m, out.data(), room, e, b);
            // A text read also writes its first byte when it has no room for any value.
            const size_t zeroed = f.text ? (room > 1 ? room - 1u : 1u) : room;
            const size_t bad = FirstOther(out, 0, zeroed, 0);
            const size_t touched = FirstOther(out, zeroed, out.size(), kMark);
            ASSERT_TRUE(!ok && bad == zeroed && touched == out.size())
                << f.name << " flags " << flags << " room " << room << " level " << level << ": "
                << d.what << (ok ? " read" : "") << ", first non-zero at " << bad
                << ", first changed past it at " << touched;
          }
        }
      }
      if (d.refuses != kAlways) continue;  // the number reads are plain
      EXPECT_EQ(a.m.GetItemLongValue(1), -1) << d.what;
      EXPECT_EQ(a.m.GetItemFlagValue(1), 255) << d.what;
      EXPECT_EQ(a.m.GetItemLongValueFromID(11), -1) << d.what;
      EXPECT_EQ(a.m.GetItemFlagValueFromID(11), 255) << d.what;
    }
  });
}

// With the digit code, a refused item reads as an empty text: the output's first byte is zero,
// and nothing else of it is written.
TEST(RefusedRead, DigitCodedReadsGiveAnEmptyText) {
  const std::vector<Damaged> table = DamagedItems();
  AtEveryVectorLevel([&](int level) {
    for (const Damaged& d : table) {
      if (d.refuses != kAlways) continue;
      Answer a(d.item);
      for (int byField = 0; byField < 2; ++byField) {
        std::vector<unsigned char> out(64, kMark);
        const char* got = byField ? a.m.GetItemValueFromID4X(11, C(out.data()), 48, 1)
                                  : a.m.GetItemValue4X(1, C(out.data()), 48, 1);
        ASSERT_EQ(got, C(out.data())) << d.what;
        ASSERT_EQ(out[0], 0) << d.what << " level " << level;
        ASSERT_EQ(FirstOther(out, 1, out.size(), kMark), out.size())
            << d.what << " level " << level;
      }
    }
  });
}

// A nested message whose text item is damaged is not read, and the object is left as it was.
TEST(RefusedRead, NestedMessageWithADamagedText) {
  TestDict dict;
  dict.Build({20, 21, 30, 31, 1240, 1241, 1242}, {{7, {20, 1240, 1241, 1242, 21}}, {9, {30, 31}}});
  const std::string fields = Base64Of(std::string("\x1e\x00\x1f\x00", 4));
  AtEveryVectorLevel([&](int level) {
    for (const Damaged& d : DamagedItems()) {
      if (d.refuses != kAlways) continue;
      std::string bytes = "before|9|" + fields + "|" + d.item + "|after|\r\n";
      bytes.push_back('\0');
      TestMessage outer(&dict);
      ASSERT_EQ(outer.CreateStruct(7, &bytes[0], static_cast<uint32_t>(bytes.size())), 0);
      std::string kept = "30|31|\r\n";
      kept.push_back('\0');
      TestMessage nested(&dict);
      ASSERT_EQ(nested.CreateStruct(9, &kept[0], static_cast<uint32_t>(kept.size())), 0);
      ASSERT_EQ(outer.GetItemQdCommonValue(&nested), 0) << d.what << " level " << level;
      EXPECT_EQ(nested.GetBufferAddress(), &kept[0]);
      EXPECT_EQ(nested.GetStructID(), 9);
    }
  });
}

// EscapeDecode called by itself: on a refusal the bytes decoded before the damage stay at the
// start of dst, and nothing else is left written: at the portable level every later byte keeps
// its marker, at a vector level each is the marker or zero, never raw text.
TEST(RefusedRead, EscapeDecodeLeavesOnlyTheBytesBeforeTheDamage) {
  const std::vector<Damaged> table = DamagedItems();
  AtEveryVectorLevel([&](int level) {
    for (const Damaged& d : table) {
      if (d.refuses != kAlways) continue;
      const size_t damage = d.item.rfind('\\');
      std::vector<unsigned char> before(damage + 1);
      const int k = EscapeDecode(d.item.data(), static_cast<int32_t>(damage), before.data(),
                                 static_cast<int32_t>(before.size()));
      ASSERT_GE(k, 0) << d.what;
      for (int32_t room :
           {static_cast<int32_t>(d.item.size()), static_cast<int32_t>(d.item.size() + 48)}) {
        std::vector<unsigned char> out(static_cast<size_t>(room) + 16, kMark);
        ASSERT_EQ(
            EscapeDecode(d.item.data(), static_cast<int32_t>(d.item.size()), out.data(), room), -1)
            << d.what;
        ASSERT_TRUE(std::equal(before.begin(), before.begin() + k, out.begin())) << d.what;
        for (size_t i = static_cast<size_t>(k); i < out.size(); ++i) {
          ASSERT_TRUE(out[i] == kMark || (level != kVectorNone && i < size_t(room) && out[i] == 0))
              << d.what << " level " << level << " room " << room << " at " << i;
        }
      }
    }
  });
}

// Base64Decode called by itself: a refused group leaves the groups before it in dst, the same at
// every level, and nothing past them.
TEST(RefusedRead, Base64DecodeLeavesOnlyTheGroupsBeforeTheDamage) {
  const std::string value = std::string(90, 'q') + "0123456789";
  const std::string good = Base64Of(value);  // 136 characters, the last group padded
  AtEveryVectorLevel([&](int level) {
    for (size_t place = 0; place < good.size(); ++place) {
      for (char bad : {'*', '\0', '='}) {
        std::string text = good;
        text[place] = bad;
        if (bad == '=' && place % 4 >= 2) continue;  // a pad there may be valid
        std::vector<unsigned char> out(120, kMark);
        ASSERT_EQ(Base64Decode(text.data(), static_cast<int32_t>(text.size()), out.data(), 110), -1)
            << place;
        const size_t kept = place / 4 * 3;
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + kept, value.begin())) << place;
        ASSERT_EQ(FirstOther(out, kept, out.size(), kMark), out.size())
            << "level " << level << " bad " << int(bad) << " at " << place;
      }
    }
  });
}

// A byte stream read that would pass the end of the data changes nothing, its destination
// included.
TEST(RefusedRead, ByteStreamReadsLeaveTheirDestination) {
  unsigned char data[6] = {'a', 'b', 'c', 1, 2, 3};  // no zero byte: no string to read
  CByteStream s(data, sizeof data, sizeof data);
  s.SeekTo(3);
  std::vector<unsigned char> dest(16, kMark);
  int i = 0;
  short h = 0;
  double x = 0;
  std::memset(&i, kMark, sizeof i);
  std::memset(&h, kMark, sizeof h);
  std::memset(&x, kMark, sizeof x);
  const int iWas = i;
  const short hWas = h;
  EXPECT_EQ(s.ReadInt(i), 0);
  EXPECT_EQ(s.ReadDouble(x), 0);
  EXPECT_EQ(s.ReadBinary(dest.data(), 4), 0);
  EXPECT_EQ(s.ReadString(reinterpret_cast<char*>(dest.data()), 16), 0);
  EXPECT_EQ(i, iWas);
  EXPECT_EQ(FirstOther(dest, 0, dest.size(), kMark), dest.size());
  unsigned char xBytes[sizeof x];
  std::memcpy(xBytes, &x, sizeof x);
  for (unsigned char b : xBytes) EXPECT_EQ(b, kMark);
  s.SeekToEnd();
  EXPECT_EQ(s.ReadShort(h), 0);
  EXPECT_EQ(h, hWas);
}

}  // namespace
