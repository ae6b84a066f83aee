/*
 * Checks a keyed blob container that lives entirely inside a buffer supplied by the caller,
 * comparing its bytes with images built by hand. Tests open a buffer through Create, which is
 * needed before blobs can be stored, then add, replace, read or delete blobs and look at the used
 * length, the addresses and the raw bytes. The layout they pin down is one count byte, an index of
 * five-byte slots (key, then length with its low byte first) that grows four slots at a time, then
 * the blobs packed in slot order. Because blobs are packed behind the index, a change of index
 * size or of an earlier blob moves the later ones, and many expected offsets here follow from
 * that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Hex.h"
#include "tests/support/PolymerImage.h"

namespace {

// Blobs start at offset 21 while the index has its first four slots: 1 count byte plus 4 * 5 index
// bytes. With "ABC" stored the used length is 24.
TEST(Polymer, FirstKeyInAFreshContainer) {
  PolymerBuffer b(64);
  ASSERT_EQ(b.Create(), 1);
  tagPOLYMERINFO info = {};
  ASSERT_EQ(b.Set(7, "ABC", &info), 1);
  EXPECT_EQ(Hex(b.Used()),
            "01 07 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 41 42 43 ");
  EXPECT_EQ(b.p.GetUsedLength(), 24u);
  EXPECT_EQ(b.p.GetDataAddr(7), b.bytes.data() + 21);
  EXPECT_EQ(info.pbyData, b.bytes.data() + 21);
  EXPECT_EQ(info.dwDataLength, 3u);
  // The limit for this blob is the free space plus the bytes it already holds, here 40 + 3 = 43.
  EXPECT_EQ(info.dwMaxDataLength, 64u - 24u + 3u);
  ASSERT_EQ(b.Set(8, "D"), 1);
  EXPECT_EQ(*info.pdwUsedLength, 25u);  // the object's own field, live
}

TEST(Polymer, FifthKeyOpensAnIndexBlockAndItsDeletionClosesIt) {
  const PolymerEntries four = {{1, "a"}, {2, "bb"}, {3, ""}, {4, "dddd"}};
  PolymerEntries five = four;
  five.push_back({5, "eee"});
  // Each of the five keys is deleted in its own pass, so the closing of the index block is seen
  // with the removed blob first, in the middle, last and empty.
  for (size_t gone = 0; gone < five.size(); ++gone) {
    PolymerBuffer b(128);
    ASSERT_EQ(b.Create(), 1);
    for (const auto& e : four) ASSERT_EQ(b.Set(e.first, e.second), 1);
    ASSERT_EQ(b.Used(), PolymerImage(four));
    tagPOLYMERINFO info = {};
    ASSERT_EQ(b.Set(5, "eee", &info), 1);
    EXPECT_EQ(b.p.GetUsedLength(), PolymerImage(four).size() + 20 + 3);
    EXPECT_EQ(Hex(b.Used()), Hex(PolymerImage(five)));  // slots 5 to 7 zero
    // Eight slots put the first blob at 1 + 8 * 5 = 41, and the four older blobs hold 1 + 2 + 0 +
    // 4 = 7 bytes before the new one.
    EXPECT_EQ(b.p.GetDataAddr(1), b.bytes.data() + 41);
    EXPECT_EQ(info.pbyData, b.bytes.data() + 41 + 7);

    PolymerEntries left = five;
    left.erase(left.begin() + static_cast<long>(gone));
    ASSERT_EQ(b.p.DelData(five[gone].first), 1) << gone;
    EXPECT_EQ(Hex(b.Used()), Hex(PolymerImage(left))) << gone;
    // Back at four entries the index shrinks to 20 bytes, so the first remaining blob returns to
    // offset 21.
    EXPECT_EQ(b.p.GetDataAddr(left[0].first), b.bytes.data() + 21) << gone;
    // The buffer is a container again for any other view.
    PolymerBuffer other(128);
    EXPECT_EQ(other.Load(b.Used()), 1) << gone;
  }
}

// Blob 2 starts at 24 and blob 3 at 26. The longer case needs 7 bytes instead of 2, so blob 3 must
// move to 31, while the index order stays 1, 2, 3.
TEST(Polymer, ReplacingKeepsThePlaceAndShiftsLaterBlobs) {
  struct Case {
    const char* name;
    std::string blob;
  } cases[] = {{"longer", "BBBBBBB"}, {"shorter", "b"}, {"empty", ""}, {"same", "XY"}};
  for (const auto& c : cases) {
    PolymerBuffer b(64);
    ASSERT_EQ(b.Create(), 1);
    ASSERT_EQ(b.Set(1, "aaa"), 1);
    ASSERT_EQ(b.Set(2, "bb"), 1);
    ASSERT_EQ(b.Set(3, "cccc"), 1);
    // Distinct marker values make a write to either length field visible after the call.
    tagPOLYMERINFO info = {nullptr, nullptr, 0x1111, 0x2222};
    ASSERT_EQ(b.Set(2, c.blob, &info), 1) << c.name;
    EXPECT_EQ(Hex(b.Used()), Hex(PolymerImage({{1, "aaa"}, {2, c.blob}, {3, "cccc"}}))) << c.name;
    EXPECT_EQ(info.pdwUsedLength, nullptr) << c.name;  // not written on a replacement
    EXPECT_EQ(info.dwDataLength, 0x1111u) << c.name;
    EXPECT_EQ(info.dwMaxDataLength, 0x2222u) << c.name;
  }
}

TEST(Polymer, SetStringCutsToMaxSize) {
  struct Case {
    // Counts the terminating zero: 4 keeps "hel" plus the zero, and 1 leaves the zero alone. Zero
    // or a negative value sets no limit.
    int32_t maxSize;
    const char* text;
    // Characters to take from text; -1 takes the text up to its own end. A null text gives a lone
    // zero byte whatever the length says.
    int32_t length;
    std::string blob;
  } cases[] = {
      {4, "hello", -1, std::string("hel\0", 4)},    {0, "hello", -1, std::string("hello\0", 6)},
      {-3, "hello", -1, std::string("hello\0", 6)}, {0, "hello", 2, std::string("he\0", 3)},
      {6, "hello", -1, std::string("hello\0", 6)},  {1, "hello", -1, std::string(1, '\0')},
      {0, nullptr, -1, std::string(1, '\0')},       {0, nullptr, 5, std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    PolymerBuffer b(64);
    ASSERT_EQ(b.Create(), 1);
    ASSERT_EQ(b.p.SetString(9, c.maxSize, c.text, c.length), 1) << c.maxSize << " " << c.length;
    EXPECT_EQ(Hex(b.Get(9)), Hex(c.blob)) << c.maxSize << " " << c.length;
    // And as a replacement, which moves nothing before it.
    ASSERT_EQ(b.p.SetString(9, c.maxSize, "abcdefgh", -1), 1);
    ASSERT_EQ(b.p.SetString(9, c.maxSize, c.text, c.length), 1);
    EXPECT_EQ(Hex(b.Get(9)), Hex(c.blob)) << c.maxSize << " " << c.length;
  }
}

TEST(Polymer, GetDataClearsTheDestinationAndNeedsRoom) {
  PolymerBuffer b(64);
  ASSERT_EQ(b.Create(), 1);
  ASSERT_EQ(b.Set(1, "abcd"), 1);
  ASSERT_EQ(b.Set(2, ""), 1);
  ASSERT_EQ(b.Set(3, "z"), 1);
  struct Case {
    uint8_t key;
    uint32_t size;
    // 0xFFFFFFFF reports failure, so it stays distinct from 0, the valid result for an empty blob.
    // The destination is zeroed even when the call fails.
    uint32_t result;
    std::string dest;  // the first size bytes, then the marker byte after them
  } cases[] = {
      {1, 3, 0xFFFFFFFFu, std::string(3, '\0') + "\xEE"},
      {1, 4, 4, "abcd\xEE"},
      {1, 6, 4, std::string("abcd\0\0\xEE", 7)},
      {2, 2, 0, std::string(2, '\0') + "\xEE"},
      {2, 0, 0, "\xEE"},
      {9, 2, 0xFFFFFFFFu, std::string(2, '\0') + "\xEE"},
  };
  for (const auto& c : cases) {
    // Eight marked bytes leave room for the largest size, 6, and the marker after it, which must
    // survive.
    std::vector<unsigned char> dest(8, 0xEE);
    EXPECT_EQ(b.p.GetData(c.key, dest.data(), c.size), c.result) << int(c.key) << "/" << c.size;
    EXPECT_EQ(Hex(Bytes(dest.data(), c.size + 1)), Hex(c.dest)) << int(c.key) << "/" << c.size;
  }
  // A null destination is refused for a blob with content, although the size would suffice; an
  // empty blob needs no destination.
  EXPECT_EQ(b.p.GetData(1, nullptr, 4), 0xFFFFFFFFu);
  EXPECT_EQ(b.p.GetData(2, nullptr, 0), 0u);
  // An empty blob sits where the next one starts.
  EXPECT_EQ(b.p.GetDataLength(2), 0u);
  EXPECT_EQ(b.p.GetDataAddr(2), b.p.GetDataAddr(3));
  EXPECT_EQ(b.p.GetDataAddr(2), b.bytes.data() + 25);
  EXPECT_EQ(b.p.IsDataExist(2), 1);
  EXPECT_EQ(b.p.IsDataExist(4), 0);
  EXPECT_EQ(b.p.GetDataLength(4), 0xFFFFFFFFu);
  EXPECT_EQ(b.p.DelData(4), 0);
}

// Key 4 with "abc" brings the used length to 24. A new three-byte blob then ends at 27, while a
// replacement gives its old bytes back, so seven bytes end at 21 + 7 = 28. In 32 bits, 24 +
// 0xFFFFFFFF would wrap to 23 and seem to fit.
TEST(Polymer, RefusesWithoutRoomAndChangesNothing) {
  struct Case {
    const char* name;
    uint32_t capacity;
    // Empty blobs fill slots without raising the used length, so it stays 24 until the fifth key,
    // which needs 24 + 20 + 3 = 47.
    int emptyKeys;  // empty blobs under keys 1, 2, ... added first
    int (*op)(PolymerBuffer&);
    int expected;
  } cases[] = {
      {"new blob to the last byte", 27, 0, [](PolymerBuffer& b) { return b.Set(9, "abc"); }, 1},
      {"new blob one byte over", 26, 0, [](PolymerBuffer& b) { return b.Set(9, "abc"); }, 0},
      {"replace to the last byte", 28, 0, [](PolymerBuffer& b) { return b.Set(4, "abcdefg"); }, 1},
      {"replace one byte over", 28, 0, [](PolymerBuffer& b) { return b.Set(4, "abcdefgh"); }, 0},
      {"string one byte over", 27, 0,
       [](PolymerBuffer& b) { return b.p.SetString(9, 0, "abc", -1); }, 0},
      // Lengths near 4 GiB: the room check must not wrap, and nothing is read from data.
      {"new 4 GiB blob", 28, 0,
       [](PolymerBuffer& b) { return b.p.SetData(9, b.bytes.data(), 0xFFFFFFFFu, nullptr); }, 0},
      {"replace by a 4 GiB blob", 28, 0,
       [](PolymerBuffer& b) { return b.p.SetData(4, b.bytes.data(), 0xFFFFFFFFu, nullptr); }, 0},
      {"2 GiB string", 28, 0,
       [](PolymerBuffer& b) { return b.p.SetString(9, 0, "abc", 0x7FFFFFFF); }, 0},
      // Four entries take every slot: the fifth needs 20 bytes of index as well as its blob.
      {"fifth key without index room", 46, 3, [](PolymerBuffer& b) { return b.Set(5, "abc"); }, 0},
      {"fifth key with index room", 47, 3, [](PolymerBuffer& b) { return b.Set(5, "abc"); }, 1},
  };
  for (const auto& c : cases) {
    PolymerBuffer b(c.capacity);
    ASSERT_EQ(b.Create(), 1) << c.name;
    ASSERT_EQ(b.Set(4, "abc"), 1) << c.name;  // used 24
    for (int k = 1; k <= c.emptyKeys; ++k) ASSERT_EQ(b.Set(static_cast<uint8_t>(k), ""), 1);
    // The snapshot covers the whole capacity, so a refused call that wrote past the used length
    // would also show.
    const std::vector<unsigned char> before = b.bytes;
    EXPECT_EQ(c.op(b), c.expected) << c.name;
    if (c.expected == 0) {
      EXPECT_EQ(b.p.GetUsedLength(), 24u) << c.name;
      EXPECT_TRUE(b.bytes == before) << c.name;
    } else {
      EXPECT_EQ(b.p.GetUsedLength(), c.capacity) << c.name;
    }
  }
}

TEST(Polymer, HoldsAtMost252Entries) {
  // One count byte, 252 slots of five bytes and 252 one-byte blobs: 1513 bytes with no slack.
  const uint32_t capacity = 1 + 5 * 252 + 252;
  PolymerBuffer b(capacity);
  ASSERT_EQ(b.Create(), 1);
  for (int key = 0; key < 252; ++key) ASSERT_EQ(b.Set(static_cast<uint8_t>(key), "x"), 1) << key;
  EXPECT_EQ(b.p.GetUsedLength(), capacity);
  PolymerBuffer roomy(capacity + 4096);
  ASSERT_EQ(roomy.Load(b.Used()), 1);
  // Room is plentiful here, so the refusal comes from the entry limit. Replacing an existing key
  // still works because it takes no new slot.
  EXPECT_EQ(roomy.Set(252, "y"), 0);
  EXPECT_EQ(roomy.p.IsDataExist(252), 0);
  EXPECT_EQ(roomy.Set(100, "replaced"), 1);
  EXPECT_EQ(roomy.Get(100), "replaced");
  // Blob 100 grew from one byte to eight, so this blob has moved by seven and must still be found.
  EXPECT_EQ(roomy.Get(251), "x");
}

// A blob of the container itself is a valid source, also when the call moves it.
TEST(Polymer, CopiesABlobOfTheSameContainer) {
  const PolymerEntries four = {{1, "one"}, {2, "TWO-22"}, {3, "3"}, {4, "four!!!!"}};
  struct Case {
    const char* name;
    uint8_t from, to;
    size_t skip;  // start this many bytes into the source blob
  } cases[] = {
      {"new key, index block opens", 2, 5, 0},    {"grow, source after", 2, 1, 0},
      {"grow, source after, longer", 4, 1, 0},    {"grow, source before", 1, 3, 0},
      {"shrink, source after", 3, 2, 0},          {"shrink, own tail", 4, 4, 2},
      {"grow, source is the last blob", 4, 2, 0},
  };
  for (const auto& c : cases) {
    PolymerBuffer b(128);
    ASSERT_EQ(b.Create(), 1);
    for (const auto& e : four) ASSERT_EQ(b.Set(e.first, e.second), 1);
    // Taken as a separate string before the call, since the source bytes may move or be
    // overwritten.
    const std::string want = b.Get(c.from).substr(c.skip);
    ASSERT_EQ(b.p.SetData(c.to, b.p.GetDataAddr(c.from) + c.skip,
                          static_cast<uint32_t>(want.size()), nullptr),
              1)
        << c.name;
    EXPECT_EQ(b.Get(c.to), want) << c.name;
    for (const auto& e : four)
      if (e.first != c.to) {
        EXPECT_EQ(b.Get(e.first), e.second) << c.name;
      }
  }
}

// The buffer starts out filled with 0xEE, so the zeros must be written by the call, including the
// two bytes gained when the blob grows from 5 to 7.
TEST(Polymer, NullDataReservesAZeroedBlob) {
  PolymerBuffer b(64);
  ASSERT_EQ(b.Create(), 1);
  tagPOLYMERINFO info = {};
  ASSERT_EQ(b.p.SetData(3, nullptr, 5, &info), 1);
  EXPECT_EQ(b.Get(3), std::string(5, '\0'));
  EXPECT_EQ(info.pbyData, b.p.GetDataAddr(3));
  ASSERT_EQ(b.p.SetData(3, nullptr, 7, nullptr), 1);
  EXPECT_EQ(b.Get(3), std::string(7, '\0'));
}

// A copy shares the bytes but keeps its own used length. After the second blob the original stands
// at 26 and the copies still at 24.
TEST(Polymer, CopiesAreViewsOfTheSameBuffer) {
  PolymerBuffer b(64);
  ASSERT_EQ(b.Create(), 1);
  ASSERT_EQ(b.Set(1, "abc"), 1);
  CPolymer view(b.p);
  CPolymer assigned;
  assigned = b.p;
  EXPECT_EQ(view.GetDataAddr(1), b.p.GetDataAddr(1));
  EXPECT_EQ(assigned.GetDataLength(1), 3u);
  ASSERT_EQ(b.Set(2, "de"), 1);
  EXPECT_EQ(view.GetUsedLength(), 24u);  // stale until opened again
  // Passing the current used length adopts the existing content instead of starting an empty
  // container.
  ASSERT_EQ(view.Create(b.bytes.data(), 64, b.p.GetUsedLength()), 1);
  EXPECT_EQ(view.GetDataLength(2), 2u);
}

TEST(Polymer, SlotCountHelpers) {
  PolymerProbe p;
  EXPECT_EQ(p.CalcIdxNumPerBlk(), 4);
  EXPECT_EQ(p.CalcIdxBufSizePerBlk(), 20u);
  // Each row is an entry count and its slot count, rounded up to a multiple of four with a minimum
  // of four: 5 gives 8 slots and 40 bytes. Counts above 252 give 0, in line with the entry limit
  // tested above.
  const int rows[][2] = {{0, 4},   {1, 4},   {4, 4},     {5, 8},     {8, 8},   {9, 12},
                         {12, 12}, {13, 16}, {249, 252}, {252, 252}, {253, 0}, {255, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(p.CalcMaxIdxNum(static_cast<unsigned char>(r[0])), r[1]) << r[0];
    EXPECT_EQ(p.CalcIdxBufSize(static_cast<unsigned char>(r[0])), 5u * r[1]) << r[0];
  }
}

}  // namespace
