// Which x86 vector instructions the library may use. Internal to the library.
//
// One rule for every vector form, the codecs' and the message paths' alike: an instruction set
// is used when the build's target guarantees it, or when the processor reports it at load
// (DetectVectorLevel, once; the library runs on processors of any age, so nothing beyond the
// baseline of its target is assumed at build time). Forms compiled into the per-item steps of
// the message paths (the scans of common/ItemScan.h, the short forms of codec/EscapeShort.h)
// cannot ask at every call for free, so they take only the first: SSE2 where the target has it
// (VZ_VECTOR_SSE2), portable code elsewhere. The codecs' block forms, called once per value,
// take the level found at load (kVectorSsse3 and up, each a superset of SSE2).
//
// Every codec that has a vector form keeps its portable form beside it, as the definition of
// its bytes and for processors and builds without the instructions; the vector forms produce
// the same bytes and the same results, and the tests hold the two side by side.
#pragma once

// SSE2 belongs to the build's target: every x86-64 build, and a 32-bit one built for it.
#if defined(__SSE2__)
#define VZ_VECTOR_SSE2 1
#else
#define VZ_VECTOR_SSE2 0
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VZ_X86_VECTOR 1
// A function compiled for the named instruction set while the rest of the build is not. On
// 32-bit x86 the incoming stack is only 4-byte aligned; the entry realigns it for the vector
// spills.
#if defined(__i386__)
#define VZ_VECTOR_FUNCTION(isa) __attribute__((target(isa), force_align_arg_pointer))
#else
#define VZ_VECTOR_FUNCTION(isa) __attribute__((target(isa)))
#endif
// A step of a vector function, inlined into the functions of that instruction set or a wider
// one.
#define VZ_VECTOR_INLINE(isa) __attribute__((target(isa), always_inline)) inline
// The instruction sets of kVectorAvx2 and kVectorAvx512 below, as target names.
#define VZ_ISA_AVX2 "avx2,popcnt,bmi,bmi2"
#define VZ_ISA_AVX512 "avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"
#else
#define VZ_X86_VECTOR 0
#endif

namespace vz {

enum VectorLevel {
  kVectorNone = 0,   // portable code only
  kVectorSsse3 = 1,  // SSE2, SSE3, SSSE3
  kVectorAvx2 = 2,   // and AVX2, POPCNT, BMI1, BMI2 (with the system saving the registers)
  // And AVX-512 F, BW, VL, VBMI, VBMI2 (byte permutes, compress and expand), POPCNT, BMI1 and
  // BMI2, with the operating system saving the opmask and all of the ZMM registers.
  kVectorAvx512 = 3,
};

// Asks the processor (no state of its own; the codecs keep the answer in their load step).
int DetectVectorLevel();

}  // namespace vz
