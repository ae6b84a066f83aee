// The allocation seam of the test programs: their operator new (every form) and the malloc,
// calloc and realloc that the library's objects call (wrapped at link time) count what they hand
// out and release, and can be told to fail one chosen allocation. The library itself keeps calling
// the standard functions; only a program that links tests/support/FailingAlloc.cpp has the seam.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz_test {

class FailingAlloc {
 public:
  // From now on the n-th allocation of this thread (1 = the next one) fails: null from malloc and
  // the nothrow forms, std::bad_alloc from the throwing new. Allocations after it succeed again;
  // other threads are never refused.
  static void FailNth(uint64_t n);
  // Stops failing; true when the chosen allocation was reached (and failed).
  static bool Disarm();
  // Allocations asked for since the last FailNth.
  static uint64_t Seen();
  // Blocks handed out and not yet released, over all the seam's functions.
  static int64_t Live();
};

// Arms the seam for one scope: the n-th allocation inside it fails.
class FailNthAllocation {
 public:
  explicit FailNthAllocation(uint64_t n) { FailingAlloc::FailNth(n); }
  ~FailNthAllocation() { Disarm(); }
  // True when the chosen allocation was reached; the seam stays disarmed afterwards.
  bool Disarm() {
    if (!armed_) return hit_;
    armed_ = false;
    hit_ = FailingAlloc::Disarm();
    return hit_;
  }
  FailNthAllocation(const FailNthAllocation&) = delete;
  FailNthAllocation& operator=(const FailNthAllocation&) = delete;

 private:
  bool armed_ = true;
  bool hit_ = false;
};

}  // namespace vz_test
