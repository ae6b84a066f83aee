// The vector forms of the codecs against their portable forms: the same results and the same
// bytes for every length around the vector block sizes, every room around the needed size and
// every byte value at every place of a block. On a processor or a build without the vector
// instructions both sides run the portable form and the tests pass trivially.
#include <gtest/gtest.h>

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
  const std::string base = MixedBytes(rng, 48, 3);
  for (size_t place = 0; place < base.size(); ++place) {
    for (int b = 0; b < 256; ++b) {
      std::string s = base;
      s[place] = static_cast<char>(b);
      const Forms f = BothForms(SetEscapeVectorLevel, GetEscapeVectorLevel,
                                [&] { return EncodeWith(EscapeEncode, s, 97); });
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

}  // namespace
