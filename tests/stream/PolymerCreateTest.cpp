/*
 * Checks when a keyed container accepts a caller's buffer and how it behaves once it has refused
 * one. As the images show, a buffer holds a count byte, then 5-byte slots of key and length in
 * groups of four, then the data of the entries back to back. Create with a used length of 0 starts
 * an empty container, and another value opens the image already there. Later operations check the
 * buffer again, because its owner can change it in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Hex.h"
#include "tests/support/PolymerImage.h"

namespace {

// Every operation of a container that is not created refuses and touches nothing.
void ExpectRefusesEverything(PolymerBuffer& b, const char* name) {
  // Snapshot of the whole buffer, compared at the end so that a refused call which still wrote
  // something is caught.
  const std::vector<unsigned char> before = b.bytes;
  tagPOLYMERINFO info = {nullptr, nullptr, 0xAAAA, 0xBBBB};
  unsigned char dest[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  unsigned char index = 0x55;
  // Key 0 is what a zeroed slot would hold, so a search that ignored the count would find it; 1
  // and 7 occur in the malformed images below.
  for (uint8_t key : {0, 1, 7}) {
    EXPECT_EQ(b.Set(key, "x", &info), 0) << name;
    EXPECT_EQ(b.p.SetString(key, 0, "x", -1), 0) << name;
    EXPECT_EQ(b.p.DelData(key), 0) << name;
    EXPECT_EQ(b.p.IsDataExist(key), 0) << name;
    EXPECT_EQ(b.p.GetDataAddr(key), nullptr) << name;
    EXPECT_EQ(b.p.GetDataLength(key), 0xFFFFFFFFu) << name;
    EXPECT_EQ(b.p.GetData(key, dest, sizeof dest), 0xFFFFFFFFu) << name;
    EXPECT_EQ(b.p.FindKeyOffset(key, index), 0xFFFFFFFFu) << name;
  }
  EXPECT_EQ(dest[0], 1) << name;
  EXPECT_EQ(index, 0x55) << name;
  EXPECT_EQ(info.dwDataLength, 0xAAAAu) << name;
  EXPECT_TRUE(b.bytes == before) << name;
}

TEST(PolymerCreate, NewContainerNeedsTwentyOneBytes) {
  // One count byte and four slots of 5 bytes make 21, the size of an empty container.
  PolymerBuffer fits(21);
  EXPECT_EQ(fits.Create(), 1);
  EXPECT_EQ(fits.p.GetUsedLength(), 21u);
  EXPECT_EQ(fits.Used(), std::string(21, '\0'));

  PolymerBuffer small(20);
  EXPECT_EQ(small.Create(), 0);
  EXPECT_TRUE(small.bytes == std::vector<unsigned char>(20, 0));  // cleared all the same
  ExpectRefusesEverything(small, "capacity 20");

  PolymerBuffer never(32);
  ExpectRefusesEverything(never, "never created");

  PolymerBuffer none(0);
  EXPECT_EQ(none.p.Create(nullptr, 64, 0), 0);
  ExpectRefusesEverything(none, "null buffer");
}

TEST(PolymerCreate, OpensAnImageAndReadsIt) {
  // Data offsets count from the end of the index: "abc" is at 0, the empty entry and "dup" both at
  // 3, and "zz" at 6. A key that is not found leaves index as it was, here at 1.
  const std::string image = PolymerImage({{3, "abc"}, {9, ""}, {3, "dup"}, {200, "zz"}});
  PolymerBuffer b(64);
  ASSERT_EQ(b.Load(image), 1);
  EXPECT_EQ(b.p.GetUsedLength(), image.size());
  EXPECT_EQ(b.Get(3), "abc");  // of two entries with one key, the first wins
  EXPECT_EQ(b.Get(200), "zz");
  unsigned char index = 0;
  EXPECT_EQ(b.p.FindKeyOffset(200, index), 6u);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(b.p.FindKeyOffset(9, index), 3u);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(b.p.FindKeyOffset(4, index), 0xFFFFFFFFu);
  EXPECT_EQ(index, 1);
}

TEST(PolymerCreate, RefusesEveryMalformedBuffer) {
  const std::string two = PolymerImage({{1, "ab"}, {2, "cde"}});
  std::string count253 = PolymerImage(PolymerEntries(252, {1, ""})) + std::string(5, '\0');
  count253[0] = char(253);
  std::string count255 = std::string(1, char(255)) + std::string(1400, '\0');
  std::string hugeLength = PolymerImage({{1, "ab"}});
  // Bytes 2 to 5 are the first slot's length. Added to the 21 index bytes in 32 bits, 0xFFFFFFFF
  // would wrap to 20 and seem to lie inside used.
  hugeLength.replace(2, 4, "\xFF\xFF\xFF\xFF");
  // Five entries need eight slots (41 bytes of index) but the image stops at 21.
  std::string fiveInFour = PolymerImage({{1, ""}, {2, ""}, {3, ""}, {4, ""}});
  fiveInFour[0] = 5;
  struct Case {
    const char* name;
    std::string image;
    uint32_t used;
    uint32_t capacity;
  } cases[] = {
      {"count 253", count253, uint32_t(count253.size()), 2048},
      {"count 255", count255, uint32_t(count255.size()), 2048},
      {"lengths one byte more than used", two, uint32_t(two.size() - 1), 64},
      {"lengths one byte less than used", two, uint32_t(two.size() + 1), 64},
      {"length beyond used", hugeLength, uint32_t(hugeLength.size()), 64},
      {"index past used", fiveInFour, 21, 21},
      // The buffer itself is only 10 bytes: no slot may be read before the index fits.
      {"index past a short buffer", PolymerImage({{1, ""}, {2, ""}, {3, ""}, {4, ""}}), 10, 10},
      {"slot past a three-byte buffer", std::string("\x01\x07\x00", 3), 3, 3},
      {"count byte alone", std::string(1, '\0'), 1, 1},
  };
  for (const auto& c : cases) {
    PolymerBuffer b(c.capacity);
    std::vector<unsigned char> first(64);
    ASSERT_EQ(b.p.Create(first.data(), 64, 0), 1);  // created first: the refusal must undo it
    // Some images are longer than the buffer they are tried in, such as 21 bytes into 10, so the
    // copy stops at the capacity.
    c.image.copy(reinterpret_cast<char*>(b.bytes.data()),
                 std::min<size_t>(c.image.size(), c.capacity));
    EXPECT_EQ(b.Create(c.used), 0) << c.name;
    ExpectRefusesEverything(b, c.name);
  }
}

TEST(PolymerCreate, UsedAboveCapacityLeavesTheObjectAsItWas) {
  PolymerBuffer b(32);
  ASSERT_EQ(b.Create(), 1);
  ASSERT_EQ(b.Set(4, "keep"), 1);
  // A used length of 33 in 32 bytes is refused before the object changes, unlike a malformed
  // image, which leaves it not created.
  EXPECT_EQ(b.p.Create(b.bytes.data(), 32, 33), 0);
  EXPECT_EQ(b.Get(4), "keep");
  EXPECT_EQ(b.p.GetUsedLength(), 25u);
}

// The caller owns the bytes: a count or used length changed behind the object's back must not
// steer a move or a read outside the buffer.
TEST(PolymerCreate, RefusesABufferChangedBehindItsBack) {
  struct Case {
    const char* name;
    void (*scribble)(PolymerBuffer&, uint32_t* usedLength);
  } cases[] = {
      {"count 200", [](PolymerBuffer& b, uint32_t*) { b.bytes[0] = 200; }},
      {"count 5 without the slots", [](PolymerBuffer& b, uint32_t*) { b.bytes[0] = 5; }},
      {"length past used", [](PolymerBuffer& b, uint32_t*) { b.bytes[2] = 0x7F; }},
      {"used length past capacity", [](PolymerBuffer&, uint32_t* used) { *used = 1000; }},
  };
  for (const auto& c : cases) {
    PolymerBuffer b(40);
    ASSERT_EQ(b.Create(), 1);
    tagPOLYMERINFO info;
    ASSERT_EQ(b.Set(1, "abc", &info), 1);
    // pdwUsedLength points at the live used length, so the last case alters it without touching
    // the buffer. Used is 24 here: five entries would need 41 bytes of index, and a length of 0x7F
    // runs far past the end.
    c.scribble(b, info.pdwUsedLength);
    const std::vector<unsigned char> before = b.bytes;
    unsigned char dest[4];
    EXPECT_EQ(b.p.GetDataAddr(1), nullptr) << c.name;
    EXPECT_EQ(b.p.GetData(1, dest, 4), 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(b.Set(1, "abcdef"), 0) << c.name;
    EXPECT_EQ(b.Set(2, "x"), 0) << c.name;
    EXPECT_EQ(b.p.DelData(1), 0) << c.name;
    EXPECT_TRUE(b.bytes == before) << c.name;
  }
  // A used length raised past the blobs (inside capacity) still reads, but changes refuse.
  PolymerBuffer b(40);
  ASSERT_EQ(b.Create(), 1);
  tagPOLYMERINFO info;
  ASSERT_EQ(b.Set(1, "abc", &info), 1);
  *info.pdwUsedLength += 2;
  // The data ends at 24, inside the raised 26, so reading is fine. Changes need index and lengths
  // to add up to used exactly, and 21 + 3 no longer does.
  EXPECT_EQ(b.Get(1), "abc");
  EXPECT_EQ(b.Set(2, "x"), 0);
  EXPECT_EQ(b.p.DelData(1), 0);
}

}  // namespace
