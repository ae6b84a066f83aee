// What every fuzz target shares: a check that stops the run with a message (so that libFuzzer
// records the input as a finding), and exact-size copies of the input, so that AddressSanitizer
// catches a read one byte past what a reader was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef VZ_FAILING_ALLOC
#include "tests/support/FailingAlloc.h"
#endif

#define VZ_FUZZ_CHECK(cond)                                                         \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The checks' own loops (digests, marker scans, byte-by-byte oracles) are left out of the
// coverage tracing: traced, they cost each byte a callback and each compare a record, which made
// them, not the code under test, the bulk of a run; and their branches are no coverage worth
// steering the fuzzer by. Never inlined: inlined into a traced caller, they would be traced
// there. The scans of the targets' own buffers, which lie within their blocks by construction,
// skip AddressSanitizer's check of every load as well, and the undefined-behaviour checks of
// their pointer steps.
#if defined(__clang__)
#define VZ_FUZZ_UNTRACED __attribute__((no_sanitize("coverage"), noinline))
#define VZ_FUZZ_UNTRACED_SCAN \
  __attribute__((no_sanitize("coverage", "address", "undefined"), noinline))
#else
#define VZ_FUZZ_UNTRACED
#define VZ_FUZZ_UNTRACED_SCAN
#endif

// A heap block of exactly n bytes (a zero-size block for n == 0, which no access may touch).
class ExactBytes {
 public:
  explicit ExactBytes(size_t n) : m_p(new unsigned char[n]), m_n(n) {}
  ExactBytes(const void* data, size_t n) : ExactBytes(n) {
    if (n) std::memcpy(m_p, data, n);
  }
  ~ExactBytes() { delete[] m_p; }
  ExactBytes(const ExactBytes&) = delete;
  ExactBytes& operator=(const ExactBytes&) = delete;

  unsigned char* data() { return m_p; }
  char* chars() { return reinterpret_cast<char*>(m_p); }
  size_t size() const { return m_n; }

 private:
  unsigned char* m_p;
  size_t m_n;
};

// True when [a, a + n) and [b, b + n) hold the same bytes.
inline bool SameBytes(const void* a, const void* b, size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

// Now and then one allocation of the calls in its scope fails: whether, and which one, follows
// from the input (and the salt, which tells apart the scopes of one target), so a finding
// replays. A target that does not link the allocation seam never fails an allocation.
class MaybeFailAllocation {
 public:
  MaybeFailAllocation(const uint8_t* data, size_t size, uint32_t salt, uint32_t points) {
    uint32_t h = 2166136261u ^ salt;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    if (h % 4 == 0 && points) Arm(1 + (h >> 2) % points);
  }
  ~MaybeFailAllocation() { Disarm(); }
  MaybeFailAllocation(const MaybeFailAllocation&) = delete;
  MaybeFailAllocation& operator=(const MaybeFailAllocation&) = delete;

  // Stops failing; true when an allocation was refused in the scope.
  bool Disarm() {
#ifdef VZ_FAILING_ALLOC
    if (armed_) hit_ = vz_test::FailingAlloc::Disarm();
#endif
    armed_ = false;
    return hit_;
  }

 protected:
  MaybeFailAllocation() = default;
  void Arm(uint64_t n) {
#ifdef VZ_FAILING_ALLOC
    vz_test::FailingAlloc::FailNth(n);
    armed_ = true;
#else
    (void)n;
#endif
  }

 private:
  bool armed_ = false;
  bool hit_ = false;
};

// The calls in its scope must not allocate at all: the first allocation would fail, and Disarm
// reports whether one was tried. Without the seam Disarm always answers false.
class NoAllocation : public MaybeFailAllocation {
 public:
  NoAllocation() { Arm(1); }
};
