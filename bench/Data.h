// Inputs of the benchmarks, the same on every run: a small linear congruential generator
// seeded per input, so no two runs or machines time different bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace bench {

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint32_t state_;
};

// Bytes at a 64-byte boundary, each block in its own allocation. memcpy of glibc on this kind
// of processor is several times slower for some distances between source and destination (as
// two std::vector blocks may happen to lie); the anchors are timed at their best.
class Aligned {
 public:
  explicit Aligned(size_t size)
      : size_(size),
        bytes_(static_cast<unsigned char*>(std::aligned_alloc(64, (size + 64) / 64 * 64))) {}
  explicit Aligned(const std::vector<unsigned char>& from) : Aligned(from.size()) {
    if (!from.empty()) std::memcpy(bytes_.get(), from.data(), from.size());
  }
  unsigned char* data() const { return bytes_.get(); }
  char* chars() const { return reinterpret_cast<char*>(bytes_.get()); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  size_t size_;
  std::unique_ptr<unsigned char, Free> bytes_;
};

inline std::vector<unsigned char> RandomBytes(size_t size, uint32_t seed) {
  Lcg rng(seed);
  std::vector<unsigned char> out(size);
  for (auto& b : out) b = static_cast<unsigned char>(rng.Next());
  return out;
}

// Item text as a quote list or an order answer carries it: codes and prices in ASCII digits,
// names and remarks in GBK, and about percent in a hundred of structural bytes (the ones the
// escape code writes as two characters: "|", backslash, tab, CR, LF, zero).
inline std::vector<unsigned char> TypicalItemText(size_t size, uint32_t percent) {
  static const unsigned char kStructural[] = {'|', '\\', '\t', '\r', '\n', 0};
  static const char kAscii[] = "0123456789.0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ-:/";
  Lcg rng(7);
  std::vector<unsigned char> out;
  out.reserve(size);
  while (out.size() < size) {
    const uint32_t pick = rng.Below(100);
    if (pick < percent) {
      out.push_back(kStructural[rng.Below(sizeof kStructural)]);
    } else if (pick < 60 || out.size() + 1 == size) {
      out.push_back(static_cast<unsigned char>(kAscii[rng.Below(sizeof kAscii - 1)]));
    } else {
      // A GB2312 character: lead 0xB0-0xF7, trail 0xA1-0xFE (neither is ever escaped).
      out.push_back(static_cast<unsigned char>(0xB0 + rng.Below(0x48)));
      out.push_back(static_cast<unsigned char>(0xA1 + rng.Below(0x5E)));
    }
  }
  return out;
}

}  // namespace bench
