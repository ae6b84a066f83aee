// The read cursor and the field hint change no result: long random sequences of reads (by
// column and by field number, in order and out of it, past a line's end, at explicit line
// offsets), writes, sets, moves and bindings run on a message and on a twin with both switched
// off, each over a buffer of its own; every result, every output byte and every byte of the two
// buffers must agree after each call. Both are bound to one of two dictionaries with the same
// tables, one of them with a field mapping, and now and then switched to the other (SetDict)
// in the middle of a line being read or written, so that the reads with and without the
// mapping, and the shortcuts that only hold where nothing is mapped, meet both.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/TestMessage.h"

namespace {

using Twin = TestMessage;

// Structure 4 lists every field once; structure 8 lists some twice, so that the first place of
// a field number is not the only one.
void BuildDict(TestDict& d) {
  std::vector<uint16_t> fields;
  for (uint16_t f = 10; f < 40; ++f) fields.push_back(f);
  std::vector<uint16_t> wide;
  for (uint16_t f = 10; f < 40; ++f) wide.push_back(f);
  d.Build(fields, {{4, wide}, {8, {10, 11, 10, 12, 11, 13, 10}}});
}

// The same tables, mapped. Structure 4 shows 20 of its 30 columns out of order, among them
// field 45, an alias of field 11 (dictionary column 1), and field 19 at dictionary column 31,
// beyond the line (a mapping from an image holds what the image holds); its displayed columns
// 20 and on have no entry. Structure 8 shows field 10 twice, at two of its three places.
void BuildMappedDict(TestDict& d) {
  BuildDict(d);
  const tagFIELDINFO alias = Field(45, "alias of 11");
  ASSERT_EQ(d.Mapper()->AppendField(&alias), 1);
  const uint16_t ids4[] = {12, 10, 45, 39, 20, 21, 22, 14, 13, 30,
                           31, 32, 33, 34, 35, 36, 37, 38, 19, 16};
  const uint16_t cols4[] = {2,  0,  1,  29, 10, 11, 12, 4,  3,  20,
                            21, 22, 23, 24, 25, 26, 27, 28, 31, 6};
  ASSERT_EQ(d.Mapper()->AppendStruct(4, ids4, cols4, 20), 1);
  const uint16_t ids8[] = {13, 10, 11, 10}, cols8[] = {5, 2, 4, 0};
  ASSERT_EQ(d.Mapper()->AppendStruct(8, ids8, cols8, 4), 1);
  d.Mapper()->enabled = 1;
}

struct Pair {
  TestDict dict, mapped;
  std::vector<char> bufA, bufB;
  Twin a{&dict}, b{&dict};
  std::mt19937 rng;
  std::string where;  // the call being compared, for the failure message

  explicit Pair(uint32_t seed) : bufA(4096), bufB(4096), rng(seed) {
    BuildDict(dict);
    BuildMappedDict(mapped);
    // The same bytes in both buffers, including those past the text.
    for (size_t i = 0; i < bufA.size(); ++i) bufA[i] = bufB[i] = static_cast<char>(rng() % 7 + 'a');
    b.SearchPlainly();
    if (Pick(2)) SwitchDict();
    Bind(4);
  }

  // Both messages to the other dictionary: the next operation finds the structure in it.
  void SwitchDict() {
    TestDict* to = a.GetDict() == &mapped ? &dict : &mapped;
    a.SetDict(to);
    b.SetDict(to);
  }

  uint32_t Pick(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }

  void Bind(uint16_t structID) {
    Same(a.CreateStruct(structID, bufA.data(), static_cast<uint32_t>(bufA.size())),
         b.CreateStruct(structID, bufB.data(), static_cast<uint32_t>(bufB.size())));
  }

  template <class T>
  void Same(T x, T y) {
    ASSERT_EQ(x, y) << where;
    ASSERT_EQ(StateDiff(a, b), "") << where;
    ASSERT_TRUE(bufA == bufB) << where;
  }

  std::string Value() {
    static const char* kParts[] = {
        "",     "7",    "600519",         "ab|c",
        "x\\y", "\r\n", "\xB9\xF3",       "-12",
        "300",  " +42", "15 chars: abcd", "a long value that takes the general encoder"};
    std::string v;
    for (uint32_t k = Pick(3); k-- > 0;) v += kParts[Pick(12)];
    return v;
  }

  uint32_t LineOffset() {
    switch (Pick(6)) {
      case 0:
        return 0;
      case 1:
        return a.GetLineOffset(static_cast<uint16_t>(Pick(4)));
      case 2:
        return Pick(a.GetUsedBufferLen() + 3);
      default:
        return CQdCommon::kCurrentLine;
    }
  }

  uint16_t Column() {
    // Mostly in order from a recent column, sometimes anywhere (and past the line's end).
    static uint16_t last = 0;
    const uint32_t r = Pick(10);
    if (r < 6) return last = static_cast<uint16_t>((last + r / 3) % 34);
    return last = static_cast<uint16_t>(Pick(36));
  }

  uint16_t Field() {
    const uint32_t r = Pick(10);
    if (r == 0) return static_cast<uint16_t>(Pick(50));
    return static_cast<uint16_t>(10 + (Column() % 30));
  }

  // Output sizes around the short read's limits (16 bytes of room, 64 zero-filled by stores).
  uint16_t Size() {
    static const uint16_t kEdges[] = {16, 17, 18, 33, 64, 65, 66, 300};
    return Pick(3) ? static_cast<uint16_t>(1 + Pick(40)) : kEdges[Pick(8)];
  }

  void ReadText(uint16_t column, bool byField, uint32_t line) {
    const uint16_t size = Size();
    const int coded = Pick(8) == 0;
    std::vector<char> outA(308, '#'), outB(308, '#');
    const char* ra = byField ? a.GetItemValueFromID(column, outA.data(), size, coded, line)
                             : a.GetItemValue(column, outA.data(), size, coded, line);
    const char* rb = byField ? b.GetItemValueFromID(column, outB.data(), size, coded, line)
                             : b.GetItemValue(column, outB.data(), size, coded, line);
    Same(ra != nullptr, rb != nullptr);
    ASSERT_TRUE(outA == outB) << where;
  }

  void ReadBytes(uint16_t column, bool byField, uint32_t line) {
    const uint16_t capacity = static_cast<uint16_t>(Size() - 1);
    const int e = Pick(8) == 0, b64 = Pick(6) == 0;
    std::vector<unsigned char> outA(308, 0xEE), outB(308, 0xEE);
    uint16_t la = 0xBEEF, lb = 0xBEEF;
    // mapping 2: the read without a mapping argument, which maps.
    const int mapping = static_cast<int>(Pick(3));
    const auto read = [&](Twin& m, unsigned char* out, uint16_t* length) {
      if (byField) return m.GetItemBinaryValueFromID(column, capacity, out, length, e, b64, line);
      if (mapping == 2) return m.GetItemBinaryValue(column, capacity, out, length, e, b64, line);
      return m.GetItemBinaryValueWithMapper(column, capacity, out, length, e, b64, line, mapping);
    };
    const int ra = read(a, outA.data(), &la);
    const int rb = read(b, outB.data(), &lb);
    Same(ra, rb);
    Same(la, lb);
    ASSERT_TRUE(outA == outB) << where;
  }

  // A reader's loop: every column of a line in order (the current line or a line offset), by
  // column or by field number, read as text, bytes or a number, then on to the next line.
  void ReadLineInOrder() {
    const bool byField = Pick(2) != 0;
    const uint32_t line = Pick(2) ? CQdCommon::kCurrentLine : LineOffset();
    for (uint16_t c = 0; c < 33; ++c) {
      const uint16_t key = byField ? static_cast<uint16_t>(10 + c) : c;
      switch (Pick(4)) {
        case 0:
          if (byField) {
            Same(a.GetItemLongValueFromID(key, line), b.GetItemLongValueFromID(key, line));
          } else {
            Same(a.GetItemLongValue(key, line), b.GetItemLongValue(key, line));
          }
          break;
        case 1:
          ReadBytes(key, byField, line);
          break;
        default:
          ReadText(key, byField, line);
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    Same(a.MoveNext(), b.MoveNext());
  }

  void Step() {
    const uint32_t op = Pick(103);
    where = "op " + std::to_string(op);
    if (op < 4) {
      ReadLineInOrder();
    } else if (op < 30) {
      ReadText(Column(), false, Pick(4) ? CQdCommon::kCurrentLine : LineOffset());
    } else if (op < 45) {
      ReadText(Field(), true, Pick(4) ? CQdCommon::kCurrentLine : LineOffset());
    } else if (op < 50) {
      const uint16_t c = Column();
      const uint32_t line = LineOffset();
      std::vector<unsigned char> outA(48, 0xEE), outB(48, 0xEE);
      uint16_t la = 0xBEEF, lb = 0xBEEF;
      const int mapping = static_cast<int>(Pick(2));
      Same(a.GetItemBinaryValueWithMapper(c, 40, outA.data(), &la, 0, 0, line, mapping),
           b.GetItemBinaryValueWithMapper(c, 40, outB.data(), &lb, 0, 0, line, mapping));
      Same(la, lb);
      ASSERT_TRUE(outA == outB) << where;
    } else if (op < 55) {
      const uint32_t line = Pick(3) ? CQdCommon::kCurrentLine : LineOffset();
      if (Pick(2)) {
        ReadBytes(Field(), true, line);
      } else {
        ReadBytes(Column(), false, line);
      }
    } else if (op < 58) {
      const uint32_t line = Pick(3) ? CQdCommon::kCurrentLine : LineOffset();
      const uint16_t c = Column();
      Same(a.GetItemLongValue(c, line), b.GetItemLongValue(c, line));
      const uint16_t c2 = Column();
      Same(a.GetItemFlagValue(c2, line), b.GetItemFlagValue(c2, line));
      const uint16_t f = Field();
      Same(a.GetItemFlagValueFromID(f, line), b.GetItemFlagValueFromID(f, line));
      const uint16_t f2 = Field();
      Same(a.GetItemLongValueFromID(f2, line), b.GetItemLongValueFromID(f2, line));
    } else if (op < 60) {
      const uint16_t f = Field();
      std::vector<char> outA(40, '#'), outB(40, '#');
      Same(a.GetItemValueFromID4X(f, outA.data(), 30, 1) != nullptr,
           b.GetItemValueFromID4X(f, outB.data(), 30, 1) != nullptr);
      ASSERT_TRUE(outA == outB) << where;
    } else if (op < 70) {
      const std::string v = Value();
      const int coded = Pick(10) == 0;
      Same(a.AddItemValue(v.c_str(), coded), b.AddItemValue(v.c_str(), coded));
    } else if (op < 73) {
      const int32_t n = static_cast<int32_t>(rng());
      Same(a.AddItemLongValue(n), b.AddItemLongValue(n));
    } else if (op < 77) {
      Same(a.AddLine(), b.AddLine());
    } else if (op < 85) {
      const uint16_t f = Field();
      const std::string v = Value();
      Same(a.SetItemValue(f, v.c_str()), b.SetItemValue(f, v.c_str()));
    } else if (op < 87) {
      const uint16_t f = Field();
      const uint8_t v = static_cast<uint8_t>(rng());
      Same(a.SetItemFlagValue(f, v), b.SetItemFlagValue(f, v));
    } else if (op < 91) {
      Same(a.MoveNext(), b.MoveNext());
    } else if (op < 94) {
      const uint16_t line = static_cast<uint16_t>(Pick(5));
      Same(a.MoveToLine(line), b.MoveToLine(line));
    } else if (op < 95) {
      const int32_t number = static_cast<int32_t>(Pick(9));
      Same(a.SetReturn(number, "ok", 3), b.SetReturn(number, "ok", 3));
    } else if (op < 97) {
      // Read what was written, as a receiver does: bound with the text's length.
      const uint32_t used = a.GetUsedBufferLen();
      const uint16_t s = Pick(2) ? 4 : 8;
      Same(a.CreateStructToRead(s, bufA.data(), used), b.CreateStructToRead(s, bufB.data(), used));
    } else if (op < 98) {
      Bind(Pick(2) ? 4 : 8);
    } else if (op < 100) {
      a.InitBuffer();
      b.InitBuffer();
      Same(0, 0);
    } else {
      // What the steps since the last switch worked with was the record of the dictionary the
      // messages are bound to now.
      const uint16_t id = a.GetStructID();
      ASSERT_EQ(a.GetStructInfo(), id ? a.GetDict()->GetStructInfo(id) : nullptr) << where;
      SwitchDict();
      Same(0, 0);
    }
  }
};

TEST(MessageTwin, CursorAndHintChangeNoResult) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Pair p(seed);
    for (int i = 0; i < 3000; ++i) {
      p.Step();
      if (::testing::Test::HasFatalFailure()) {
        FAIL() << "seed " << seed << " step " << i;
      }
    }
  }
}

}  // namespace
