/*
 * Exercises the field cache through two helpers that store and fetch byte strings, plus a subclass
 * that exposes its entry table, count and capacity. The tests cover replacement in place, refused
 * calls, growth of the table up to its 16-bit limit, and copies that outlive their source. Each
 * fetch goes through a pre-filled buffer, so the helper also checks that a refusal leaves the
 * output and the length untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/QdCache.h"
#include "tests/support/Hex.h"

namespace {

// Opens the protected members for inspection.
class TestCache : public CQdCache {
 public:
  using CQdCache::FindCacheItem;
  using CQdCache::FindOrAllocCacheItem;
  uint16_t Count() const { return count; }
  uint16_t Capacity() const { return capacity; }
  const tagQDCACHE_STRC& Entry(long i) const { return items[i]; }

  // Fills the cache with n empty entries numbered 0 .. n - 1 without n linear searches.
  void Preload(uint16_t n) {
    // Replaces the items pointer without releasing what it held, so call this only on a cache that
    // has stored nothing yet.
    items = new tagQDCACHE_STRC[n];
    for (uint16_t i = 0; i < n; ++i) items[i].fieldID = i;
    // With count equal to capacity, the next new field has to grow the table.
    count = capacity = n;
  }
};

// The length is narrowed to 16 bits, so v must not exceed 65535 bytes.
int Store(CQdCache& c, uint16_t field, const std::string& v) {
  return c.SetCacheItemAsBinary(field, reinterpret_cast<const unsigned char*>(v.data()),
                                static_cast<uint16_t>(v.size()));
}

// The value of a field, or "<none>" when the fetch is refused.
std::string Fetch(const CQdCache& c, uint16_t field, uint16_t room = 0xFFFF) {
  // One byte more than the room, so out[len] below stays inside the vector even when the value
  // fills the room exactly.
  std::vector<unsigned char> out(size_t(room) + 1, 0xEE);
  uint16_t len = 0xBEEF;
  if (!c.GetCacheItemAsBinary(field, room, out.data(), &len)) {
    EXPECT_EQ(len, 0xBEEF);
    for (unsigned char b : out) EXPECT_EQ(b, 0xEE) << "a refused fetch wrote";
    return "<none>";
  }
  EXPECT_EQ(out[len], 0xEE) << "no terminator is written";
  return Bytes(out.data(), len);
}

TEST(CQdCache, StoresReplacesAndFetchesBytes) {
  TestCache c;
  EXPECT_EQ(Fetch(c, 12), "<none>");
  // The explicit length of 6 keeps the zero byte and what follows it; without it the string would
  // end after "a".
  const std::string binary("a\0|\r\n\xff", 6);
  EXPECT_EQ(Store(c, 12, "abc"), 1);
  EXPECT_EQ(Store(c, 7, binary), 1);
  EXPECT_EQ(Store(c, 12, "later"), 1);
  EXPECT_EQ(Fetch(c, 12), "later");
  EXPECT_EQ(Fetch(c, 7), binary);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.FindCacheItem(12), 0);  // first stored keeps its place
  EXPECT_EQ(c.FindCacheItem(7), 1);
  EXPECT_EQ(c.FindCacheItem(8), -1);

  EXPECT_EQ(Store(c, 12, ""), 1);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Entry(0).length, 0);
  EXPECT_EQ(c.Entry(0).data, nullptr);
  EXPECT_EQ(Fetch(c, 12, 0), "");
  uint16_t len = 9;
  EXPECT_EQ(c.GetCacheItemAsBinary(12, 0, nullptr, &len), 1);  // nothing to copy
  EXPECT_EQ(len, 0);
}

TEST(CQdCache, FetchNeedsRoomForTheWholeValue) {
  CQdCache c;
  ASSERT_EQ(Store(c, 3, "abcde"), 1);
  EXPECT_EQ(Fetch(c, 3, 5), "abcde");
  EXPECT_EQ(Fetch(c, 3, 4), "<none>");
  unsigned char out[8];
  // A fetch without a place for the length is refused, and so is one without a destination when
  // there are bytes to copy.
  EXPECT_EQ(c.GetCacheItemAsBinary(3, 8, out, nullptr), 0);
  uint16_t len = 0;
  EXPECT_EQ(c.GetCacheItemAsBinary(3, 8, nullptr, &len), 0);
}

TEST(CQdCache, RefusesBytesMissingBehindALength) {
  TestCache c;
  EXPECT_EQ(c.SetCacheItemAsBinary(4, nullptr, 3), 0);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.SetCacheItemAsBinary(4, nullptr, 0), 1);
  EXPECT_EQ(Fetch(c, 4), "");
}

TEST(CQdCache, GrowsByFiftyAndKeepsEarlierValues) {
  TestCache c;
  EXPECT_EQ(c.Capacity(), 0);
  for (uint16_t f = 1; f <= 50; ++f) ASSERT_EQ(Store(c, f, "v" + std::to_string(f)), 1);
  EXPECT_EQ(c.Capacity(), 50);
  ASSERT_EQ(Store(c, 51, "v51"), 1);
  EXPECT_EQ(c.Capacity(), 100);
  EXPECT_EQ(c.Count(), 51);
  for (uint16_t f = 1; f <= 51; ++f) EXPECT_EQ(Fetch(c, f), "v" + std::to_string(f));
}

TEST(CQdCache, CapacityStopsAt65535Entries) {
  TestCache c;
  c.Preload(65500);
  // The new entry's index is the old count, 65500.
  EXPECT_EQ(c.FindOrAllocCacheItem(65500), 65500);
  EXPECT_EQ(c.Capacity(), 65535);  // not 65550, which would wrap to 14

  TestCache full;
  full.Preload(65535);  // field numbers 0 .. 65534
  // 65535 is the one field number not preloaded, so it needs a new entry and is refused; replacing
  // 65534 needs none and still works.
  EXPECT_EQ(full.FindOrAllocCacheItem(65535), -1);
  EXPECT_EQ(Store(full, 65535, "x"), 0);
  EXPECT_EQ(full.Count(), 65535);
  EXPECT_EQ(Store(full, 65534, "still replaceable"), 1);
  EXPECT_EQ(Fetch(full, 65534), "still replaceable");
}

TEST(CQdCache, CopiesOwnTheirEntries) {
  auto* original = new TestCache;
  ASSERT_EQ(Store(*original, 1, "one"), 1);
  ASSERT_EQ(Store(*original, 2, ""), 1);
  TestCache copied(*original);
  TestCache assigned;
  // An entry of its own beforehand lets the fetch of field 9 below show that assignment drops the
  // old content.
  ASSERT_EQ(Store(assigned, 9, "replaced by the assignment"), 1);
  assigned = *original;
  EXPECT_NE(copied.Entry(0).data, original->Entry(0).data);
  EXPECT_NE(assigned.Entry(0).data, original->Entry(0).data);
  // Changed before the delete, so a copy sharing the bytes could not still return "one".
  ASSERT_EQ(Store(*original, 1, "changed"), 1);
  delete original;  // the copies must not read or release its storage
  for (const CQdCache* c : {static_cast<CQdCache*>(&copied), static_cast<CQdCache*>(&assigned)}) {
    EXPECT_EQ(Fetch(*c, 1), "one");
    EXPECT_EQ(Fetch(*c, 2), "");
    EXPECT_EQ(Fetch(*c, 9), "<none>");
  }
  TestCache& self = assigned;
  assigned = self;  // self-assignment keeps the entries
  EXPECT_EQ(Fetch(assigned, 1), "one");
  assigned = TestCache();
  EXPECT_EQ(Fetch(assigned, 1), "<none>");
  EXPECT_EQ(Store(copied, 3, "three"), 1);  // a copy keeps growing on its own
  EXPECT_EQ(Fetch(copied, 3), "three");
}

}  // namespace
