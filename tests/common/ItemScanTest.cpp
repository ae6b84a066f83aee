// The item scans against the byte-by-byte rule over random texts dense with every byte that
// stops them, from every start, for every count, so that blocks of 16 and the last bytes before
// the limit meet every case. Each text is scanned in a heap block of exactly its limit, so that
// AddressSanitizer catches a load past it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "common/ItemScan.h"

using vz::ItemEnd;
using vz::kItemNotFound;
using vz::LineStop;
using vz::SkipItems;

namespace {

uint32_t ReferenceEnd(const std::string& t, uint32_t p, uint32_t limit) {
  while (p < limit && t[p] != '|' && t[p] != '\r' && t[p] != '\0') ++p;
  return p;
}

uint32_t ReferenceLineStop(const std::string& t, uint32_t p, uint32_t limit) {
  while (p < limit && t[p] != '\r' && t[p] != '\0') ++p;
  return p;
}

uint32_t ReferenceSkip(const std::string& t, uint32_t p, uint32_t limit, uint32_t count) {
  for (; count; --count) {
    p = ReferenceEnd(t, p, limit);
    if (p >= limit || t[p] != '|') return kItemNotFound;
    ++p;
  }
  return p;
}

TEST(ItemScan, AgreesWithTheByteByByteRule) {
  std::mt19937 rng(31);
  const char kBytes[] = {'a', 'b', '|', '|', '|', '\r', '\n', '\0', 'x', 'y', 'z', 'q'};
  for (int round = 0; round < 60; ++round) {
    std::string t(rng() % 90, 'a');
    // Some texts with stops, some with bars only, some plain: every branch of a block.
    const uint32_t kinds = round % 3 == 0 ? 12 : round % 3 == 1 ? 5 : 2;
    for (char& c : t) c = kBytes[rng() % kinds];
    for (uint32_t limit = 0; limit <= t.size(); limit += 1 + rng() % 7) {
      std::unique_ptr<char[]> exact(new char[limit]);
      if (limit) std::memcpy(exact.get(), t.data(), limit);
      const char* text = exact.get();
      for (uint32_t p = 0; p <= limit; ++p) {
        ASSERT_EQ(ItemEnd(text, p, limit), ReferenceEnd(t, p, limit)) << p << " " << limit;
        ASSERT_EQ(LineStop(text, p, limit), ReferenceLineStop(t, p, limit)) << p << " " << limit;
        for (uint32_t count = 0; count <= 40; ++count) {
          ASSERT_EQ(SkipItems(text, p, limit, count), ReferenceSkip(t, p, limit, count))
              << "from " << p << " limit " << limit << " count " << count;
        }
      }
    }
  }
}

}  // namespace
