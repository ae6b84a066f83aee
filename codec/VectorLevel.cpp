#include "codec/VectorLevel.h"

#if VZ_X86_VECTOR
#include <cpuid.h>
#endif

namespace vz {

namespace {

#if VZ_X86_VECTOR
// The AVX-512 level, asked of the processor's own feature bits and of the register state the
// operating system saves (XCR0): a processor may have the instructions while the system does
// not save the opmask and ZMM registers across a switch, and then they must not be used.
bool HasAvx512Level() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned kPopcnt = 1u << 23, kOsXsave = 1u << 27, kAvx = 1u << 28;
  if ((c & (kPopcnt | kOsXsave | kAvx)) != (kPopcnt | kOsXsave | kAvx)) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  // SSE and AVX state (bits 1, 2), opmask (5), the upper halves of ZMM0-15 (6), ZMM16-31 (7).
  if ((xcr0 & 0xE6u) != 0xE6u) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  const unsigned kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8, kF = 1u << 16, kBw = 1u << 30,
                 kVl = 1u << 31;
  const unsigned kVbmi = 1u << 1, kVbmi2 = 1u << 6;
  const unsigned wantB = kBmi1 | kAvx2 | kBmi2 | kF | kBw | kVl;
  return (b & wantB) == wantB && (c & (kVbmi | kVbmi2)) == (kVbmi | kVbmi2);
}
#endif

}  // namespace

int DetectVectorLevel() {
#if VZ_X86_VECTOR
  // Runs from the load step, possibly before the runtime's own initialisers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    return HasAvx512Level() ? kVectorAvx512 : kVectorAvx2;
  }
  if (__builtin_cpu_supports("ssse3")) return kVectorSsse3;
#endif
  return kVectorNone;
}

}  // namespace vz
