#include "codec/VectorLevel.h"

namespace vz {

int DetectVectorLevel() {
#if VZ_X86_VECTOR
  // Runs from the load step, possibly before the runtime's own initialisers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3")) return kVectorAvx2;
  if (__builtin_cpu_supports("ssse3")) return kVectorSsse3;
#endif
  return kVectorNone;
}

}  // namespace vz
