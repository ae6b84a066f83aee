/*
 * Checks where one Scratch object gets its room: inline up to kInlineSize, on the heap above that,
 * and null past kMaxSize.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codec/Scratch.h"

using vz::Scratch;

namespace {

TEST(Scratch, SmallRoomIsInlineAndLargeRoomOnTheHeap) {
  Scratch s;
  unsigned char* small = s.Reserve(Scratch::kInlineSize);
  ASSERT_NE(small, nullptr);
  const auto* self = reinterpret_cast<const unsigned char*>(&s);
  EXPECT_TRUE(small >= self && small < self + sizeof s) << "inside the object";
  unsigned char* large = s.Reserve(Scratch::kInlineSize + 1);
  ASSERT_NE(large, nullptr);
  EXPECT_FALSE(large >= self && large < self + sizeof s);
  std::memset(large, 0xAB, Scratch::kInlineSize + 1);  // the whole room is usable
  EXPECT_EQ(s.Reserve(100), small) << "a small request goes back inline";
  // The object keeps its heap block while the inline room is in use, so the same address comes
  // back.
  EXPECT_EQ(s.Reserve(Scratch::kInlineSize + 1), large) << "a heap block is reused";
}

TEST(Scratch, ZeroedRoom) {
  Scratch s;
  unsigned char* p = s.Reserve(5000);
  ASSERT_NE(p, nullptr);
  // Dirty the room first, so that the zeroes below must come from ReserveZeroed.
  std::memset(p, 0x55, 5000);
  p = s.ReserveZeroed(5000);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
  char* t = s.ReserveTextZeroed(3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0] | t[1] | t[2], 0);
  EXPECT_NE(s.Reserve(0), nullptr);
}

TEST(Scratch, OversizedRequestIsRefused) {
  Scratch s;
  EXPECT_EQ(s.Reserve(size_t(Scratch::kMaxSize) + 1), nullptr);
  // The largest size_t, where adding even one byte would wrap to 0.
  EXPECT_EQ(s.ReserveZeroed(size_t(-1)), nullptr);
  EXPECT_NE(s.Reserve(16), nullptr) << "a refusal leaves the scratch usable";
}

}  // namespace
