/*
 * Exercises a byte stream laid over a caller's buffer, where a position moves with reads, writes
 * and seeks, and a used length marks how far reads may go. Values are stored little-endian in
 * fixed widths, and strings end with a zero byte. Fixed-width writes must leave one byte of the
 * capacity free, while a string's terminator may fill it. Most tests build a Buffer, write through
 * its stream, inspect the raw bytes beside it, then rewind and read back. Refused calls are
 * expected to return 0 and leave the marker bytes and the used length as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stream/ByteStream.h"
#include "tests/support/Hex.h"

namespace {

// A caller buffer of a given capacity, filled with a marker so that stray writes show.
struct Buffer {
  // The stream starts at position 0 with used set to the size of data, so preset bytes can be read
  // at once. They are copied in after the stream is built, which works because the stream looks at
  // the same memory. data must not be longer than capacity, since the copy is not checked.
  explicit Buffer(uint32_t capacity, const std::string& data = "")
      : bytes(capacity, 0xEE), stream(bytes.data(), capacity, uint32_t(data.size())) {
    std::memcpy(bytes.data(), data.data(), data.size());
  }
  std::string Head(size_t n) const { return Bytes(bytes.data(), n); }
  // Must stay declared before stream: members are initialised in declaration order, and stream
  // takes its pointer from bytes.data().
  std::vector<unsigned char> bytes;
  CByteStream stream;
};

TEST(ByteStream, FixedWidthWritesNeverTakeTheLastByte) {
  Buffer b(8);
  // Eight bytes would fill the buffer exactly, which a fixed-width write may not do. The 4 + 2 + 1
  // bytes written next stop at 7, and one more char is refused for the same reason.
  EXPECT_EQ(b.stream.WriteDouble(1.0), 0);
  EXPECT_EQ(b.stream.GetUsed(), 0u);
  EXPECT_EQ(b.Head(8), std::string(8, '\xEE'));
  EXPECT_EQ(b.stream.WriteUint(0x04030201), 1);
  EXPECT_EQ(b.stream.WriteShort(0x0605), 1);
  EXPECT_EQ(b.stream.WriteChar(7), 1);
  EXPECT_EQ(b.stream.GetUsed(), 7u);
  EXPECT_EQ(b.stream.WriteChar(8), 0);
  EXPECT_EQ(b.stream.GetUsed(), 7u);
  EXPECT_EQ(Hex(b.Head(8)), "01 02 03 04 05 06 07 EE ");
}

TEST(ByteStream, AStringMayEndOnTheLastByte) {
  Buffer b(4);
  EXPECT_EQ(b.stream.WriteString("abc"), 1);
  EXPECT_EQ(b.stream.GetUsed(), 4u);
  EXPECT_EQ(b.Head(4), std::string("abc\0", 4));
  // The position now equals the capacity, so there is no room even for the lone terminator of an
  // empty string.
  EXPECT_EQ(b.stream.WriteString(""), 0);

  Buffer c(4);
  int ok = 0;
  // Three chars fill bytes 0 to 2; the fourth would land on the last byte and is refused, although
  // the string above was allowed to end there.
  for (int i = 0; i < 4; ++i) ok += c.stream.WriteChar('x');
  EXPECT_EQ(ok, 3);
}

// Every write member: its stored bytes, and the matching read giving the value back.
TEST(ByteStream, EncodingOfEveryMember) {
  // Expected bytes that contain zeros are built with an explicit length, because a plain literal
  // would be cut at the first zero.
  struct Case {
    const char* name;
    std::function<int(CByteStream&)> write;
    std::string bytes;
    std::function<bool(CByteStream&)> readBack;
  } cases[] = {
      {"Char", [](CByteStream& s) { return s.WriteChar('\x81'); }, "\x81",
       [](CByteStream& s) {
         char v = 0;
         return s.ReadChar(v) && v == '\x81';
       }},
      {"Byte", [](CByteStream& s) { return s.WriteByte(0xFE); }, "\xFE",
       [](CByteStream& s) {
         unsigned char v = 0;
         return s.ReadByte(v) && v == 0xFE;
       }},
      {"Short", [](CByteStream& s) { return s.WriteShort(-2); }, "\xFE\xFF",
       [](CByteStream& s) {
         short v = 0;
         return s.ReadShort(v) && v == -2;
       }},
      {"UShort", [](CByteStream& s) { return s.WriteUShort(0x1234); }, "\x34\x12",
       [](CByteStream& s) {
         unsigned short v = 0;
         return s.ReadUShort(v) && v == 0x1234;
       }},
      {"Word", [](CByteStream& s) { return s.WriteWord(0xBEEF); }, "\xEF\xBE",
       [](CByteStream& s) {
         unsigned short v = 0;
         return s.ReadWord(v) && v == 0xBEEF;
       }},
      {"Bool", [](CByteStream& s) { return s.WriteBool(1); }, std::string("\x01\0\0\0", 4),
       [](CByteStream& s) {
         int v = 0;
         return s.ReadBool(v) && v == 1;
       }},
      {"Int", [](CByteStream& s) { return s.WriteInt(0x12345678); }, "\x78\x56\x34\x12",
       [](CByteStream& s) {
         int v = 0;
         return s.ReadInt(v) && v == 0x12345678;
       }},
      // long takes 4 bytes on every platform; on LP64 the read sign-extends.
      {"Long", [](CByteStream& s) { return s.WriteLong(-2); }, "\xFE\xFF\xFF\xFF",
       [](CByteStream& s) {
         long v = 0;
         return s.ReadLong(v) && v == -2;
       }},
      // unsigned long zero-extends: 0xFFFFFFFF, not -1 widened.
      {"ULong", [](CByteStream& s) { return s.WriteULong(0xFFFFFFFFul); }, "\xFF\xFF\xFF\xFF",
       [](CByteStream& s) {
         unsigned long v = 0;
         return s.ReadULong(v) && v == 0xFFFFFFFFul;
       }},
      {"Uint", [](CByteStream& s) { return s.WriteUint(0x80000001u); },
       std::string("\x01\0\0\x80", 4),
       [](CByteStream& s) {
         unsigned int v = 0;
         return s.ReadUint(v) && v == 0x80000001u;
       }},
      {"DWord", [](CByteStream& s) { return s.WriteDWord(0xCAFEBABEul); }, "\xBE\xBA\xFE\xCA",
       [](CByteStream& s) {
         unsigned long v = 0;
         return s.ReadDWord(v) && v == 0xCAFEBABEul;
       }},
      {"Float", [](CByteStream& s) { return s.WriteFloat(1.0f); }, std::string("\0\0\x80\x3F", 4),
       [](CByteStream& s) {
         float v = 0;
         return s.ReadFloat(v) && v == 1.0f;
       }},
      {"Double", [](CByteStream& s) { return s.WriteDouble(-2.5); },
       std::string("\0\0\0\0\0\0\x04\xC0", 8),
       [](CByteStream& s) {
         double v = 0;
         return s.ReadDouble(v) && v == -2.5;
       }},
      {"Binary", [](CByteStream& s) { return s.WriteBinary("\x00\x7C\xFF", 3); },
       std::string("\0\x7C\xFF", 3),
       [](CByteStream& s) {
         unsigned char v[3] = {};
         return s.ReadBinary(v, 3) && std::memcmp(v, "\x00\x7C\xFF", 3) == 0;
       }},
      {"String", [](CByteStream& s) { return s.WriteString("hi"); }, std::string("hi\0", 3),
       [](CByteStream& s) {
         char v[8];
         return s.ReadString(v, sizeof v) && std::string(v) == "hi";
       }},
      {"NullString", [](CByteStream& s) { return s.WriteString(nullptr); }, std::string(1, '\0'),
       [](CByteStream& s) {
         char v[4] = "x";
         return s.ReadString(v, sizeof v) && v[0] == '\0';
       }},
  };
  for (const auto& c : cases) {
    // The widest encoding is 8 bytes, so in 16 there is always a marker byte left right after the
    // value to show an overrun.
    Buffer b(16);
    EXPECT_EQ(c.write(b.stream), 1) << c.name;
    EXPECT_EQ(b.stream.GetUsed(), c.bytes.size()) << c.name;
    EXPECT_EQ(Hex(b.Head(c.bytes.size())), Hex(c.bytes)) << c.name;
    EXPECT_EQ(b.bytes[c.bytes.size()], 0xEE) << c.name << " wrote past its width";
    // Rewinding moves only the position; used still covers the value, so the read finds it.
    b.stream.SeekToBegin();
    EXPECT_TRUE(c.readBack(b.stream)) << c.name;
    EXPECT_EQ(b.stream.WriteByte(0xAB), 1) << c.name;  // the read left the position after it
    EXPECT_EQ(b.bytes[c.bytes.size()], 0xAB) << c.name;
  }
}

// Floats travel as bit patterns, signalling NaNs included.
TEST(ByteStream, FloatsComeBackBitForBit) {
  // Two signalling NaNs, negative zero and the smallest subnormal. They are compared as integers,
  // because a NaN is unequal to itself and -0.0 equals 0.0, so a float comparison would give wrong
  // answers.
  const uint32_t floatBits[] = {0x7F800001u, 0xFFBFFFFFu, 0x80000000u, 0x00000001u};
  for (uint32_t bits : floatBits) {
    Buffer b(8);
    ASSERT_EQ(b.stream.WriteUint(bits), 1);
    b.stream.SeekToBegin();
    float f;
    ASSERT_EQ(b.stream.ReadFloat(f), 1);
    uint32_t back;
    std::memcpy(&back, &f, 4);
    EXPECT_EQ(back, bits) << std::hex << bits;
  }
  // The bits 0x7FF0000000000001 in little-endian order, placed in the buffer directly so that no
  // double is handled before ReadDouble runs.
  const unsigned char sNaN[8] = {1, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  Buffer b(16, Bytes(sNaN, 8));
  double d;
  ASSERT_EQ(b.stream.ReadDouble(d), 1);
  EXPECT_EQ(std::memcmp(&d, sNaN, 8), 0);
}

// The float and double with these bits, passed by value. Outside AddressSanitizer's frames, so
// that the test's own call does not copy the value through the x87 registers on 32-bit x86, which
// would quieten a signalling NaN before the library sees it.
__attribute__((no_sanitize_address)) int WriteFloatBits(CByteStream& s, uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return s.WriteFloat(f);
}
__attribute__((no_sanitize_address)) int WriteDoubleBits(CByteStream& s, uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return s.WriteDouble(d);
}

// And the writes store them bit for bit, signalling NaNs included: the library reads the bytes of
// the argument as passed (on 32-bit x86 a copy through the x87 registers would quieten them).
TEST(ByteStream, FloatsAreWrittenBitForBit) {
  const uint64_t floatBits[] = {0x7F800001u, 0xFF800001u, 0x7FBFFFFFu, 0x80000000u, 1u};
  const uint64_t doubleBits[] = {0x7FF0000000000001ull, 0xFFF0000000000001ull,
                                 0x7FF7FFFFFFFFFFFFull, 0x8000000000000000ull, 1ull};
  for (int width : {4, 8}) {
    // Both tables need the same element type and the same count: the conditional selects a whole
    // array, and arrays of different sizes are different types. That is why the float patterns are
    // held in 64 bits too.
    for (uint64_t bits : width == 4 ? floatBits : doubleBits) {
      Buffer b(16);
      ASSERT_EQ(
          width == 4 ? WriteFloatBits(b.stream, uint32_t(bits)) : WriteDoubleBits(b.stream, bits),
          1);
      // The expected bytes come from shifts, lowest byte first: 0x7F800001 gives 01 00 80 7F. For
      // a double, byte 6 holds the top of the mantissa, and its bit 0x08 is the one that makes a
      // NaN quiet.
      std::string want;
      for (int i = 0; i < width; ++i) want.push_back(char(bits >> (8 * i)));
#if defined(__clang__) && defined(__i386__) && !defined(__SSE2_MATH__)
      // clang copies a double argument that lies 4-aligned into an aligned slot through the x87
      // registers before any statement runs, which quietens a signalling NaN.
      if (width == 8 && b.Head(8) != want) want[6] = char(want[6] | 0x08);
#endif
      EXPECT_EQ(b.Head(size_t(width)), want) << std::hex << bits;
    }
  }
}

// Every read member, for refusing once the next value would pass used.
const std::function<int(CByteStream&)> kEveryRead[] = {
    [](CByteStream& s) {
      char v;
      return s.ReadChar(v);
    },
    [](CByteStream& s) {
      unsigned char v;
      return s.ReadByte(v);
    },
    [](CByteStream& s) {
      short v;
      return s.ReadShort(v);
    },
    [](CByteStream& s) {
      unsigned short v;
      return s.ReadUShort(v);
    },
    [](CByteStream& s) {
      unsigned short v;
      return s.ReadWord(v);
    },
    [](CByteStream& s) {
      int v;
      return s.ReadBool(v);
    },
    [](CByteStream& s) {
      int v;
      return s.ReadInt(v);
    },
    [](CByteStream& s) {
      long v;
      return s.ReadLong(v);
    },
    [](CByteStream& s) {
      unsigned long v;
      return s.ReadULong(v);
    },
    [](CByteStream& s) {
      unsigned int v;
      return s.ReadUint(v);
    },
    [](CByteStream& s) {
      unsigned long v;
      return s.ReadDWord(v);
    },
    [](CByteStream& s) {
      float v;
      return s.ReadFloat(v);
    },
    [](CByteStream& s) {
      double v;
      return s.ReadDouble(v);
    },
    [](CByteStream& s) {
      // Asks for one byte, because a read of zero bytes succeeds even at the end and would not fit
      // a list of reads expected to refuse.
      unsigned char v[1];
      return s.ReadBinary(v, 1);
    },
    [](CByteStream& s) {
      char v[4];
      return s.ReadString(v, 4);
    },
};

TEST(ByteStream, ReadsStopAtUsed) {
  // Six bytes are used: the int takes 4 and the short 2, which puts the position exactly on used
  // while ten bytes of capacity remain. The refusals that follow therefore come from used, not
  // from the capacity.
  Buffer b(16, std::string("\x01\x02\x03\x04\x05\x06", 6));
  int i = 0;
  short s = 0;
  EXPECT_EQ(b.stream.ReadInt(i), 1);
  EXPECT_EQ(b.stream.ReadShort(s), 1);
  EXPECT_EQ(i, 0x04030201);
  EXPECT_EQ(s, 0x0605);
  for (const auto& read : kEveryRead) EXPECT_EQ(read(b.stream), 0);
  EXPECT_EQ(b.stream.ReadBinary(nullptr, 0), 1);  // nothing to read is always there

  // At the end, after Truncate, and far past used (no wrap-around of position + width).
  Buffer c(16, "abcdefgh");
  // Added in 32 bits, 0xFFFFFFFF + 4 would wrap to 3, which lies below the 8 used bytes and would
  // look readable. Position 9 is the plain case of one past used.
  const std::function<void(CByteStream&)> moves[] = {
      [](CByteStream& st) { st.SeekToEnd(); }, [](CByteStream& st) { st.Truncate(); },
      [](CByteStream& st) { st.SeekTo(0xFFFFFFFFu); }, [](CByteStream& st) { st.SeekTo(9); }};
  for (const auto& move : moves) {
    // Each move acts on a copy, so a Truncate or a seek in one round does not carry over into the
    // next.
    CByteStream view(c.stream);
    move(view);
    for (const auto& read : kEveryRead) EXPECT_EQ(read(view), 0);
  }
  // Truncate cuts used down to the position, which is still 0 here because only the copies moved.
  c.stream.Truncate();
  EXPECT_EQ(c.stream.GetUsed(), 0u);
}

TEST(ByteStream, ReadStringCutsAndConsumesTheWholeString) {
  // The strings start at 0 and 6, and the unterminated "cd" at 9. A destination of 4 bytes holds
  // three characters and a zero, so "hello" is cut to "hel".
  Buffer b(16, std::string("hello\0ab\0cd", 11));
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(b.stream.ReadString(text, 4), 1);
  EXPECT_EQ(std::string(text), "hel");
  char c = 0;
  EXPECT_EQ(b.stream.ReadChar(c), 1);  // position advanced by 6, past the stored zero
  EXPECT_EQ(c, 'a');
  // Back to the start of "ab", since ReadChar took its first letter. The two refused reads that
  // follow must not move the position, or the third would not return "ab"; its 3 bytes are just
  // enough for the text and its zero.
  b.stream.SeekTo(6);
  EXPECT_EQ(b.stream.ReadString(text, 0), 0);
  EXPECT_EQ(b.stream.ReadString(nullptr, 4), 0);
  EXPECT_EQ(b.stream.ReadString(text, 3), 1);
  EXPECT_EQ(std::string(text), "ab");
  // "cd" has no zero byte before used: refused, position unchanged.
  EXPECT_EQ(b.stream.ReadString(text, 4), 0);
  EXPECT_EQ(b.stream.ReadChar(c), 1);
  EXPECT_EQ(c, 'c');
}

TEST(ByteStream, WritesRefuseWithoutRoomAndChangeNothing) {
  struct Case {
    const char* name;
    uint32_t position;
    std::function<int(CByteStream&)> write;
    int expected;
  } cases[] = {
      {"binary 0 inside", 7, [](CByteStream& s) { return s.WriteBinary(nullptr, 0); }, 1},
      {"binary 0 at capacity", 8, [](CByteStream& s) { return s.WriteBinary("", 0); }, 0},
      {"binary to the last byte", 4, [](CByteStream& s) { return s.WriteBinary("abcd", 4); }, 0},
      {"binary null data", 0, [](CByteStream& s) { return s.WriteBinary(nullptr, 1); }, 0},
      {"binary 4 GiB", 0, [](CByteStream& s) { return s.WriteBinary("a", 0xFFFFFFFFu); }, 0},
      {"string past capacity", 6, [](CByteStream& s) { return s.WriteString("ab"); }, 0},
      {"string to the last byte", 5, [](CByteStream& s) { return s.WriteString("ab"); }, 1},
      {"char far past capacity", 0xFFFFFFFFu, [](CByteStream& s) { return s.WriteChar('a'); }, 0},
      {"int far past capacity", 0xFFFFFFFEu, [](CByteStream& s) { return s.WriteInt(1); }, 0},
      {"string far past capacity", 0xFFFFFFFFu, [](CByteStream& s) { return s.WriteString(""); },
       0},
  };
  for (const auto& c : cases) {
    Buffer b(8);
    // Seeking is not limited by used or capacity and does not change used, so the check for room
    // has to happen in the write. At 0xFFFFFFFE an int's end would wrap to 2 in 32 bits and seem
    // to fit.
    b.stream.SeekTo(c.position);
    EXPECT_EQ(c.write(b.stream), c.expected) << c.name;
    // Accepted cases are left out, as the string ending on the last byte does change the buffer
    // and used.
    if (c.expected == 0) {
      EXPECT_EQ(b.stream.GetUsed(), 0u) << c.name;
      EXPECT_EQ(b.Head(8), std::string(8, '\xEE')) << c.name;
    }
  }
}

TEST(ByteStream, SeekingOverwritesInPlaceOrRaisesUsed) {
  Buffer b(16, "abcdef");
  // Writing at 1 ends at 2, below the 6 bytes already used, so used keeps the larger value.
  b.stream.SeekTo(1);
  EXPECT_EQ(b.stream.WriteChar('X'), 1);
  EXPECT_EQ(b.stream.GetUsed(), 6u);  // not lowered
  // Skips bytes 6 to 9. They become part of used once the word ends at 12, but nothing fills them,
  // so they still show the marker.
  b.stream.SeekTo(10);
  EXPECT_EQ(b.stream.WriteWord(0x3231), 1);
  EXPECT_EQ(b.stream.GetUsed(), 12u);
  EXPECT_EQ(b.Head(12),
            "aXcdef\xEE\xEE\xEE\xEE"
            "12");
  b.stream.SeekToEnd();
  EXPECT_EQ(b.stream.WriteChar('!'), 1);
  EXPECT_EQ(b.bytes[12], '!');
}

TEST(ByteStream, CopiesShareTheBufferNotTheCursor) {
  Buffer b(16);
  ASSERT_EQ(b.stream.WriteInt(7), 1);
  CByteStream copy(b.stream);
  CByteStream assigned(nullptr, 0, 0);
  assigned = b.stream;
  // This goes to byte 4 and raises only b's own used to 5. The copy still stands at 4, so its
  // write below replaces the 'a' with 'b'.
  ASSERT_EQ(b.stream.WriteChar('a'), 1);
  EXPECT_EQ(copy.GetUsed(), 4u);
  ASSERT_EQ(copy.WriteChar('b'), 1);  // its own position, the same buffer
  EXPECT_EQ(b.bytes[4], 'b');
  // The assignment also took over the position, which was 4 after the int, so a rewind is needed
  // before reading.
  assigned.SeekToBegin();
  int v = 0;
  EXPECT_EQ(assigned.ReadInt(v), 1);
  EXPECT_EQ(v, 7);
}

}  // namespace
