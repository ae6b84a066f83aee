// The vector forms of the codecs against their portable forms: the same results and the same
// bytes for every length around the vector block sizes, every room around the needed size and
// every byte value at every place of a block. On a processor or a build without the vector
// instructions both sides run the portable form and the tests pass trivially.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "codec/Escape.h"
#include "codec/VectorLevel.h"
#include "tests/support/CodecCalls.h"
#include "tests/support/Hex.h"

using vz::Base64Decode;
using vz::Base64Encode;
using vz::EscapeDecode;
using vz::EscapeEncode;
using vz::GetBase64VectorLevel;
using vz::GetEscapeVectorLevel;
using vz::kVectorNone;
using vz::kVectorSsse3;
using vz::SetBase64VectorLevel;
using vz::SetEscapeVectorLevel;

namespace {

// Runs body with the portable form and then with every vector level up to the one found at
// load; vector holds the first result that differs from the portable one (or the same).
struct Forms {
  std::string vector, portable;
};

template <class Body>
Forms BothForms(void (*set)(int), int (*get)(), Body&& body) {
  const int found = get();
  Forms f;
  set(kVectorNone);
  f.portable = body();
  f.vector = f.portable;
  for (int level = kVectorSsse3; level <= found && f.vector == f.portable; ++level) {
    set(level);
    f.vector = body();
  }
  set(found);
  return f;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(VectorForms, Base64EncodeEveryLengthAndRoom) {
  std::mt19937 rng(12);
  for (size_t len = 0; len <= 100; ++len) {
    const std::string s = RandomBytes(rng, len);
    const int32_t need = static_cast<int32_t>(4 * ((len + 2) / 3) + 1);
    for (int32_t room = need - 5; room <= need + 1; ++room) {
      if (room < 0) continue;
      const Forms f = BothForms(SetBase64VectorLevel, GetBase64VectorLevel,
                                [&] { return EncodeWith(Base64Encode, s, room); });
      ASSERT_EQ(f.vector, f.portable) << "length " << len << " room " << room;
    }
  }
}

TEST(VectorForms, Base64DecodeEveryByteAtEveryPlace) {
  std::mt19937 rng(13);
  const std::string raw = RandomBytes(rng, 48);
  std::vector<char> text(65);
  ASSERT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(raw.data()), 48, text.data(), 65),
            64);
  const std::string clean(text.data(), 64);
  for (size_t place = 0; place < clean.size(); ++place) {
    for (int b = 0; b < 256; ++b) {
      std::string t = clean;
      t[place] = static_cast<char>(b);
      const Forms f = BothForms(SetBase64VectorLevel, GetBase64VectorLevel,
                                [&] { return DecodeWith(Base64Decode, t, 48); });
      ASSERT_EQ(f.vector, f.portable) << "byte " << b << " at " << place;
    }
  }
}

TEST(VectorForms, Base64DecodeLengthsPadsAndRooms) {
  std::mt19937 rng(14);
  for (size_t len = 0; len <= 90; ++len) {
    const std::string raw = RandomBytes(rng, len);
    std::vector<char> text(4 * ((len + 2) / 3) + 1);
    const int n =
        Base64Encode(reinterpret_cast<const unsigned char*>(raw.data()), static_cast<uint32_t>(len),
                     text.data(), static_cast<int32_t>(text.size()));
    const std::string t(text.data(), static_cast<size_t>(n));
    // Padded groups inside the text decode one by one; put one in the middle as well.
    const std::string withPad = t + "YQ==" + t;
    for (const std::string& in : {t, withPad}) {
      const int32_t need = static_cast<int32_t>(in.size() / 4 * 3);
      for (int32_t room = need - 4; room <= need; ++room) {
        if (room < 0) continue;
        const Forms f = BothForms(SetBase64VectorLevel, GetBase64VectorLevel,
                                  [&] { return DecodeWith(Base64Decode, in, room); });
        ASSERT_EQ(f.vector, f.portable) << "text " << in << " room " << room;
      }
    }
  }
}

// Bytes of which about percent in a hundred are escaped.
std::string MixedBytes(std::mt19937& rng, size_t n, unsigned percent) {
  static const char kEscaped[] = {'|', '\\', '\t', '\r', '\n', '\0', '\x01', '\x0f'};
  std::string s(n, '\0');
  for (char& c : s) {
    if (rng() % 100 < percent) {
      c = kEscaped[rng() % sizeof kEscaped];
    } else {
      do c = static_cast<char>(0x10 + rng() % 0xF0);
      while (c == '|' || c == '\\');
    }
  }
  return s;
}

std::string Escaped(const std::string& s) {
  return EncodeWith(EscapeEncode, s, static_cast<int32_t>(2 * s.size() + 1));
}

TEST(VectorForms, EscapeEncodeLengthsDensitiesAndRooms) {
  std::mt19937 rng(21);
  for (const unsigned percent : {0u, 3u, 30u, 100u}) {
    for (size_t len = 0; len <= 300; ++len) {
      const std::string s = MixedBytes(rng, len, percent);
      const int32_t need = static_cast<int32_t>(Escaped(s).size() + 1);
      for (int32_t room = need - 3; room <= need + 1; ++room) {
        if (room < 0) continue;
        const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                  [&] { return EncodeWith(EscapeEncode, s, room); });
        ASSERT_EQ(f.vector, f.portable) << percent << "% length " << len << " room " << room;
      }
    }
  }
}

TEST(VectorForms, EscapeEncodeEveryByteAtEveryPlace) {
  std::mt19937 rng(22);
  // Whole blocks of 16, 32 and 64 bytes and a shorter rest.
  const std::string base = MixedBytes(rng, 160, 3);
  for (size_t place = 0; place < base.size(); ++place) {
    for (int b = 0; b < 256; ++b) {
      std::string s = base;
      s[place] = static_cast<char>(b);
      const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                [&] { return EncodeWith(EscapeEncode, s, 330); });
      ASSERT_EQ(f.vector, f.portable) << "byte " << b << " at " << place;
    }
  }
}

TEST(VectorForms, EscapeDecodeLengthsDensitiesAndRooms) {
  std::mt19937 rng(23);
  // Long enough for the decoder's blocks, sparse and dense ones in turn.
  for (const unsigned percent : {0u, 3u, 10u, 30u, 60u, 100u}) {
    for (size_t len = 0; len <= 300; ++len) {
      const std::string t = Escaped(MixedBytes(rng, len, percent));
      const int32_t need = static_cast<int32_t>(len);
      for (int32_t room = need - 3; room <= need + 1; ++room) {
        if (room < 0) continue;
        const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                  [&] { return DecodeWith(EscapeDecode, t, room); });
        ASSERT_EQ(f.vector, f.portable) << percent << "% length " << len << " room " << room;
      }
    }
  }
}

void WritesNothingPastItsResult();

// Callers escape straight into a message buffer and decode straight into a zeroed output: the
// wide stores of the vector forms must leave every byte after the result as it was.
TEST(VectorForms, EscapeWritesNothingPastItsResult) {
  const int found = GetEscapeVectorLevel();
  for (int level = kVectorNone; level <= found; ++level) {
    SetEscapeVectorLevel(level);
    WritesNothingPastItsResult();
  }
  SetEscapeVectorLevel(found);
}

void WritesNothingPastItsResult() {
  std::mt19937 rng(25);
  for (const unsigned percent : {0u, 3u, 30u, 100u}) {
    for (size_t len = 0; len <= 300; ++len) {
      const std::string s = MixedBytes(rng, len, percent);
      std::vector<char> text(2 * len + 64, 'X');
      const int n =
          EscapeEncode(reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(len),
                       text.data(), static_cast<int32_t>(text.size()));
      ASSERT_GE(n, 0);
      for (size_t k = static_cast<size_t>(n) + 1; k < text.size(); ++k) {
        ASSERT_EQ(text[k], 'X') << percent << "% length " << len << " at " << k;
      }
      std::vector<unsigned char> back(len + 64, 0xEE);
      const int m = EscapeDecode(text.data(), n, back.data(), static_cast<int32_t>(back.size()));
      ASSERT_EQ(m, static_cast<int>(len));
      ASSERT_EQ(std::string(back.begin(), back.begin() + m), s);
      for (size_t k = len; k < back.size(); ++k) {
        ASSERT_EQ(back[k], 0xEE) << percent << "% length " << len << " at " << k;
      }
    }
  }
}

TEST(VectorForms, EscapeDecodeEveryByteAtEveryPlace) {
  std::mt19937 rng(24);
  // Sparse pairs, then a dense run, then sparse again: both kinds of block.
  const std::string base =
      Escaped(MixedBytes(rng, 70, 5) + MixedBytes(rng, 40, 100) + MixedBytes(rng, 90, 5));
  for (size_t place = 0; place < base.size(); ++place) {
    for (int b = 0; b < 256; ++b) {
      std::string t = base;
      t[place] = static_cast<char>(b);
      const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                [&] { return DecodeWith(EscapeDecode, t, 200); });
      ASSERT_EQ(f.vector, f.portable) << "byte " << b << " at " << place;
    }
  }
}

// What a decode leaves: its result and every byte of a destination of room + 16 bytes that
// was filled with fill before.
struct Decoded {
  int result;
  std::vector<unsigned char> bytes;
};

Decoded DecodeInto(const std::string& t, int32_t room, unsigned char fill) {
  Decoded d{0, std::vector<unsigned char>(static_cast<size_t>(room) + 16, fill)};
  d.result = EscapeDecode(t.data(), static_cast<int32_t>(t.size()), d.bytes.data(), room);
  return d;
}

// Holds the decode at every vector level to the portable form: the same result and the same
// bytes as far as the portable form wrote (found with two fills); past them nothing written,
// except zeroes within the room after a refusal (the contract of EscapeDecode).
void ExpectDecodeAsPortable(const std::string& t, int32_t room, const std::string& what) {
  const int found = GetEscapeVectorLevel();
  SetEscapeVectorLevel(kVectorNone);
  const Decoded want = DecodeInto(t, room, 0xEE);
  const Decoded other = DecodeInto(t, room, 0x5A);
  size_t kept = 0;
  while (kept < want.bytes.size() && want.bytes[kept] == other.bytes[kept]) ++kept;
  for (int level = kVectorSsse3; level <= found; ++level) {
    SetEscapeVectorLevel(level);
    const Decoded got = DecodeInto(t, room, 0xEE);
    SetEscapeVectorLevel(found);
    ASSERT_EQ(got.result, want.result) << what << " level " << level;
    for (size_t i = 0; i < got.bytes.size(); ++i) {
      const bool same = got.bytes[i] == want.bytes[i];
      const bool zeroAfterRefusal =
          i >= kept && want.result < 0 && i < size_t(room) && got.bytes[i] == 0;
      ASSERT_TRUE(same || zeroAfterRefusal) << what << " level " << level << " at " << i;
    }
  }
  SetEscapeVectorLevel(found);
}

// The widest forms take 64 bytes a step and store the rest exactly: an escape at every place
// of a few such blocks and their rest, with rooms from the needed size down by 0 to 70.
TEST(VectorForms, EscapeAtEveryPlaceOfWideBlocksAndShortRooms) {
  std::mt19937 rng(26);
  const std::string plain = MixedBytes(rng, 260, 0);
  for (const char b : {'\\', '\x0f'}) {
    for (size_t place = 0; place < plain.size(); ++place) {
      std::string s = plain;
      s[place] = b;
      s[(place * 7 + 3) % s.size()] = '|';
      const std::string t = Escaped(s);
      for (int32_t shortBy = 0; shortBy <= 70; ++shortBy) {
        const int32_t room = static_cast<int32_t>(t.size()) + 1 - shortBy;
        const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                  [&] { return EncodeWith(EscapeEncode, s, room); });
        ASSERT_EQ(f.vector, f.portable)
            << "byte " << int(b) << " at " << place << " short by " << shortBy;
        ExpectDecodeAsPortable(
            t, static_cast<int32_t>(s.size()) - shortBy,
            "at " + std::to_string(place) + " short by " + std::to_string(shortBy));
      }
    }
  }
}

// The result of an encode and the whole destination of room bytes and one more, filled before:
// on success a store past the terminator shows; on a refusal only the byte past the room is
// defined.
std::string EncodedWhole(const std::string& s, int32_t room) {
  std::vector<char> dst(static_cast<size_t>(room) + 1, 'X');
  const int n = EscapeEncode(reinterpret_cast<const unsigned char*>(s.data()),
                             static_cast<uint32_t>(s.size()), dst.data(), room);
  return n < 0 ? "<-1>" + std::string(1, dst.back())
               : std::to_string(n) + std::string(dst.begin(), dst.end());
}

// The widest encoder tests four blocks (256 bytes) at once and copies a group without an
// escaped byte by plain stores. Clean groups right after and right before escapes, at the start
// and at the end, with every room from nothing to more than enough (rooms that end inside a
// clean group, and the room at which the groups stop, among them); then one escaped byte at
// every place. On success the whole destination is compared, so a store past the terminator
// shows.
TEST(VectorForms, EscapeEncodeCleanGroupsBetweenEscapes) {
  std::mt19937 rng(29);
  // Four groups, three blocks of 64 and a rest.
  const std::string plain = MixedBytes(rng, 1250, 0);
  // Runs of escaped bytes, first to last; a whole group escaped stores the most per group.
  struct Run {
    size_t first, last;
  };
  const std::vector<Run> escapedRuns[] = {{},
                                          {{255, 255}, {512, 512}},
                                          {{256, 256}, {511, 511}, {1024, 1024}},
                                          {{1023, 1023}},
                                          {{0, 0}, {767, 767}, {1249, 1249}},
                                          {{300, 303}, {1100, 1100}},
                                          {{0, 255}},
                                          {{512, 767}}};
  for (const std::vector<Run>& runs : escapedRuns) {
    std::string s = plain;
    for (const Run& run : runs) {
      for (size_t place = run.first; place <= run.last; ++place) s[place] = place % 2 ? '|' : '\0';
    }
    const int32_t need = static_cast<int32_t>(Escaped(s).size() + 1);
    for (int32_t room = 0; room <= need + 1; ++room) {
      const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                [&] { return EncodedWhole(s, room); });
      ASSERT_EQ(f.vector, f.portable)
          << "escapes from " << (runs.empty() ? 0 : runs[0].first) << " room " << room;
    }
  }
  // The second length leaves less than 32 bytes after the last whole group.
  for (const size_t len : {plain.size(), size_t(1040)}) {
    for (size_t place = 0; place < len; ++place) {
      std::string s = plain.substr(0, len);
      s[place] = '\n';
      const int32_t need = static_cast<int32_t>(len) + 2;
      for (const int32_t room : {need - 1, need, 2 * need}) {
        const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                  [&] { return EncodedWhole(s, room); });
        ASSERT_EQ(f.vector, f.portable)
            << "length " << len << " escape at " << place << " room " << room;
      }
    }
  }
}

// Text with an escape every few bytes to every few dozen, which the AVX2 encoder takes in chunks
// of up to 1024 bytes, two passes each: several chunks, a run of escapes that ends a chunk at a
// block of 64 with more than 16 (at the start, across a block's end, at a chunk's end and near
// the value's end), escapes on the first and last byte of blocks and chunks, and every room from
// 80 below the needed size to one above it (where the chunks shrink with the room), then twice
// the need.
TEST(VectorForms, EscapeEncodeLongTextsWithFewEscapes) {
  std::mt19937 rng(33);
  for (const unsigned percent : {2u, 12u}) {
    std::string sparse = MixedBytes(rng, 3300, percent);
    for (const size_t place : {0, 31, 32, 63, 64, 1023, 1024, 1087, 2047, 2048, 3299}) {
      sparse[place] = place % 3 ? '\\' : '\n';
    }
    const size_t none = std::string::npos;
    for (const size_t len : {size_t(700), size_t(1100), size_t(2200), size_t(3300)}) {
      for (const size_t runAt :
           {none, size_t(0), size_t(60), size_t(1000), size_t(1020), len - 90}) {
        if (runAt != none && runAt + 24 > len) continue;
        std::string s = sparse.substr(0, len);
        for (size_t k = 0; runAt != none && k < 24; ++k) s[runAt + k] = k % 2 ? '|' : '\0';
        const int32_t need = static_cast<int32_t>(Escaped(s).size() + 1);
        std::vector<int32_t> rooms = {2 * need};
        for (int32_t room = need - 80; room <= need + 1; ++room) rooms.push_back(room);
        for (const int32_t room : rooms) {
          const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                    [&] { return EncodedWhole(s, room); });
          ASSERT_EQ(f.vector, f.portable)
              << percent << "% length " << len << " run at " << runAt << " room " << room;
        }
      }
    }
  }
}

// A refused decode at every place: an invalid letter, a letter of 0x80 or more, a lone final
// backslash, with room to spare, the exact room, and a room that runs out before the damage.
// The second text has a pair across every boundary of 64 characters.
TEST(VectorForms, EscapeDecodeRefusalsAtEveryPlace) {
  std::mt19937 rng(27);
  const std::string texts[] = {
      Escaped(MixedBytes(rng, 150, 3) + MixedBytes(rng, 40, 60) + MixedBytes(rng, 90, 3)),
      std::string(63, 'a') + "\\n" + std::string(62, 'b') + "\\\\" + std::string(62, 'c') + "\\s" +
          std::string(62, 'd') + "\\0" + std::string(70, 'e')};
  for (const std::string& good : texts) {
    for (size_t place = 0; place < good.size(); ++place) {
      std::string invalid = good;
      std::string high = good;
      invalid[place] = '\\';
      high[place] = '\\';
      if (place + 1 < good.size()) {
        invalid[place + 1] = 'q';
        high[place + 1] = static_cast<char>(0xC1);
      }
      std::string lone = good.substr(0, place) + '\\';
      for (std::string* t : {&invalid, &high, &lone}) {
        const int32_t len = static_cast<int32_t>(t->size());
        for (const int32_t room : {len + 64, len, static_cast<int32_t>(place / 2)}) {
          ExpectDecodeAsPortable(
              *t, room, "damage at " + std::to_string(place) + " room " + std::to_string(room));
        }
      }
    }
  }
}

// Long texts with few pairs, which the AVX2 decoder takes pair by pair in groups of 128
// characters, and one of pairs only, which it takes 64 pairs at a time: a refusal (an invalid
// letter, a lone final backslash) and a pair of two backslashes at every place of a text long
// enough for several such groups, with room to spare, the exact room and a room that runs out
// before the place.
TEST(VectorForms, EscapeDecodeLongTextsWithFewPairs) {
  std::mt19937 rng(31);
  for (const unsigned percent : {1u, 3u, 8u, 100u}) {
    const std::string good = Escaped(MixedBytes(rng, 1100, percent));
    for (size_t place = 0; place + 1 < good.size(); ++place) {
      std::string invalid = good;
      invalid[place] = '\\';
      invalid[place + 1] = 'q';
      std::string backslashes = good;
      backslashes[place] = '\\';
      backslashes[place + 1] = '\\';
      std::string lone = good.substr(0, place) + '\\';
      for (std::string* t : {&invalid, &backslashes, &lone}) {
        const int32_t len = static_cast<int32_t>(t->size());
        for (const int32_t room : {len + 64, len, static_cast<int32_t>(place / 2)}) {
          ExpectDecodeAsPortable(*t, room,
                                 std::to_string(percent) + "% damage at " + std::to_string(place) +
                                     " room " + std::to_string(room));
        }
      }
    }
  }
}

// No room at all (a size of zero or below) for a value long enough for every vector step: every
// level refuses and writes nothing.
TEST(VectorForms, EscapeRefusesWithoutRoom) {
  std::mt19937 rng(32);
  const std::string s = MixedBytes(rng, 700, 3);
  const std::string t = Escaped(s);
  const int found = GetEscapeVectorLevel();
  for (int level = kVectorNone; level <= found; ++level) {
    SetEscapeVectorLevel(level);
    for (const int32_t room : {0, -1, -4096}) {
      std::vector<char> text(64, 'X');
      EXPECT_EQ(EscapeEncode(reinterpret_cast<const unsigned char*>(s.data()),
                             static_cast<uint32_t>(s.size()), text.data(), room),
                -1)
          << "level " << level << " room " << room;
      std::vector<unsigned char> bytes(64, 0xEE);
      EXPECT_EQ(EscapeDecode(t.data(), static_cast<int32_t>(t.size()), bytes.data(), room), -1)
          << "level " << level << " room " << room;
      EXPECT_EQ(std::string(text.begin(), text.end()), std::string(64, 'X')) << "level " << level;
      EXPECT_EQ(bytes, std::vector<unsigned char>(64, 0xEE)) << "level " << level;
    }
  }
  SetEscapeVectorLevel(found);
}

// Every byte value, in a different order each time, through both directions at every level.
TEST(VectorForms, EscapeRoundTripsEveryByteValueAtEveryLevel) {
  std::mt19937 rng(28);
  std::string all;
  for (int copy = 0; copy < 6; ++copy) {
    std::string block;
    for (int b = 0; b < 256; ++b) block.push_back(static_cast<char>(b));
    std::shuffle(block.begin(), block.end(), rng);
    all += block;
  }
  const int found = GetEscapeVectorLevel();
  SetEscapeVectorLevel(kVectorNone);
  for (size_t len = 0; len <= all.size(); len += 37) {
    const std::string s = all.substr(all.size() - len);
    SetEscapeVectorLevel(kVectorNone);
    const std::string want = Escaped(s);
    for (int level = kVectorSsse3; level <= found; ++level) {
      SetEscapeVectorLevel(level);
      const std::string t = Escaped(s);
      EXPECT_EQ(t, want) << "length " << len << " level " << level;
      EXPECT_EQ(DecodeWith(EscapeDecode, t, static_cast<int32_t>(len)), s)
          << "length " << len << " level " << level;
    }
  }
  SetEscapeVectorLevel(found);
}

// Each vector level by itself against the portable form, a test per level: the tests above run
// only the levels this processor has, so a level it lacks (or whose form the tables rule out)
// is skipped here with a notice that names it, and the output of every run says which escape
// forms it did not test.
class EscapeAtOneLevel : public ::testing::TestWithParam<int> {};

TEST_P(EscapeAtOneLevel, EncodesAndDecodesAsThePortableForm) {
  static const char* const kNames[] = {"portable", "SSSE3", "AVX2", "AVX-512"};
  const int level = GetParam();
  const int found = GetEscapeVectorLevel();
  if (found < level) {
    GTEST_SKIP() << "the escape code's " << kNames[level] << " form (vector level " << level
                 << ") is not tested here: this processor or the tables give level " << found;
  }
  std::mt19937 rng(30);
  for (const unsigned percent : {0u, 3u, 30u, 100u}) {
    for (size_t len = 0; len <= 600; ++len) {
      const std::string s = MixedBytes(rng, len, percent);
      SetEscapeVectorLevel(kVectorNone);
      const std::string text = Escaped(s);
      const int32_t need = static_cast<int32_t>(text.size() + 1);
      // Rooms that fit and rooms one byte short (none for the empty value).
      const int32_t rooms = len > 0 ? 2 : 1;
      std::string want[2], got[2];
      for (int32_t shortBy = 0; shortBy < rooms; ++shortBy) {
        want[shortBy] = EncodeWith(EscapeEncode, s, need - shortBy) + "|" +
                        DecodeWith(EscapeDecode, text, static_cast<int32_t>(len) - shortBy);
      }
      SetEscapeVectorLevel(level);
      for (int32_t shortBy = 0; shortBy < rooms; ++shortBy) {
        got[shortBy] = EncodeWith(EscapeEncode, s, need - shortBy) + "|" +
                       DecodeWith(EscapeDecode, text, static_cast<int32_t>(len) - shortBy);
      }
      SetEscapeVectorLevel(found);
      ASSERT_EQ(got[0], want[0]) << percent << "% length " << len;
      ASSERT_EQ(got[1], want[1]) << percent << "% length " << len << " short by 1";
    }
  }
}

std::string LevelTag(const ::testing::TestParamInfo<int>& param) {
  static const char* const kTags[] = {"portable", "ssse3", "avx2", "avx512"};
  return kTags[param.param];
}

INSTANTIATE_TEST_SUITE_P(VectorForms, EscapeAtOneLevel,
                         ::testing::Values(int(vz::kVectorSsse3), int(vz::kVectorAvx2),
                                           int(vz::kVectorAvx512)),
                         LevelTag);

}  // namespace
