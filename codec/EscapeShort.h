// The short forms of the escape code: values and items of up to kShortEscape bytes, which the
// message paths escape and unescape once per item, compiled into those paths instead of a call
// to EscapeEncode / EscapeDecode and their choice of form. They give the same bytes and results
// as the general forms: the escapes and letters come from the tables (codec/Escape.h), and the
// test for a byte to escape is compiled from the definition the tables are built from.
//
// Compiled into their callers, they follow the vector rule of codec/VectorLevel.h for inlined
// forms: SSE2 where the build's target has it (VZ_VECTOR_SSE2), portable code elsewhere.
// Internal to the library.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/Escape.h"
#include "codec/VectorLevel.h"

#if VZ_VECTOR_SSE2
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define VZ_SHORT_INLINE __attribute__((always_inline)) inline
#else
#define VZ_SHORT_INLINE inline
#endif

// g++ building for 32-bit Windows, where the stack is only 4-byte aligned on entry: a function
// that holds a vector value and makes a call realigns its stack on every entry, and the message
// paths' short ways are such functions (the general step behind them is a call). There the
// vector steps that they compile in are written in assembly on named xmm registers, which no
// call keeps, so that the functions hold no vector value; the same instructions as the
// intrinsics elsewhere. The mingw build's tests run them.
#if VZ_VECTOR_SSE2 && defined(__GNUC__) && !defined(__clang__) && defined(__i386__) && \
    defined(_WIN32)
#define VZ_WIN32_VECTOR_ASM 1
#else
#define VZ_WIN32_VECTOR_ASM 0
#endif

namespace vz {

// Values and items of up to this many bytes take the short forms.
constexpr uint32_t kShortEscape = 32;

// Sixteen bytes of one value, aligned for an operand of an SSE2 instruction.
struct alignas(16) Bytes16 {
  unsigned char b[16];
};
constexpr Bytes16 Splat16(unsigned char c) {
  Bytes16 v{};
  for (unsigned char& x : v.b) x = c;
  return v;
}

// 16 bytes of 0xFF, then 16 zero bytes: the 16 bytes at kFirstBytes + 16 - n keep the first n
// bytes of a vector and clear the rest.
alignas(16) inline constexpr unsigned char kFirstBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Number of characters of the escape code of data[0, length).
inline uint64_t EscapedLength(const unsigned char* data, uint32_t length) {
  uint64_t n = length;
  for (uint32_t i = 0; i < length; ++i) n += g_EscapeTable[data[i]] != 0xFF;
  return n;
}

// The escape code of data[0, n) at dst, which has room for 2n characters; no terminator.
// Returns the characters written.
inline uint32_t EscapeShort(const unsigned char* data, uint32_t n, char* dst) {
  uint32_t e = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned char letter = g_EscapeTable[data[i]];
    if (letter != 0xFF) {
      dst[e] = kEscapeMark;
      dst[e + 1] = static_cast<char>(letter);
      e += 2;
    } else {
      dst[e++] = static_cast<char>(data[i]);
    }
  }
  return e;
}

// Whether any of the sixteen bytes a (low) and b (high) is one the escape code writes as two
// characters, in 64-bit words: a byte below 0x10, or equal to one of the two marks, leaves a
// borrow in its top bit; the test for "any" is exact (a false mark only ever follows a true
// one). The form where SSE2 is missing; compiled everywhere, so that the tests run it.
inline bool AnyEscapedPortable(uint64_t a, uint64_t b) {
  const uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
  const uint64_t wordA = ones * kEscapedMarks[0], wordB = ones * kEscapedMarks[1];
  const uint64_t sa = a ^ wordA, ba = a ^ wordB;
  const uint64_t sb = b ^ wordA, bb = b ^ wordB;
  const uint64_t hit = ((a - ones * 0x10) & ~a) | ((sa - ones) & ~sa) | ((ba - ones) & ~ba) |
                       ((b - ones * 0x10) & ~b) | ((sb - ones) & ~sb) | ((bb - ones) & ~bb);
  return (hit & tops) != 0;
}

#if VZ_VECTOR_SSE2
// One bit for each of the sixteen bytes of x that the escape code writes as two characters:
// every byte below 0x10 and the two marks.
VZ_SHORT_INLINE unsigned EscapedBytes(__m128i x) {
  const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x0F)), _mm_setzero_si128());
  const __m128i marks =
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(kEscapedMarks[0]))),
                   _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(kEscapedMarks[1]))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks)));
}
#endif

// The same, by one vector compare where the target has SSE2.
VZ_SHORT_INLINE bool AnyEscaped(uint64_t a, uint64_t b) {
#if VZ_VECTOR_SSE2
#if defined(__x86_64__) || defined(_M_X64)
  const __m128i x = _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
#else
  // Where a 64-bit word is two registers, the vector is built from its halves in registers:
  // built from the words, it goes through memory, and the 16-byte load cannot be served from
  // the narrower stores just made.
  const __m128i x = _mm_set_epi32(static_cast<int>(b >> 32), static_cast<int>(b),
                                  static_cast<int>(a >> 32), static_cast<int>(a));
#endif
  return EscapedBytes(x) != 0;
#else
  return AnyEscapedPortable(a, b);
#endif
}

// A word of the bytes at p in memory order, and back: the short forms keep values in words and
// put them back the same way, so the byte order does not matter.
template <class Word>
VZ_SHORT_INLINE Word LoadWord(const unsigned char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
template <class Word>
VZ_SHORT_INLINE void PutWord(char* p, Word w) {
  std::memcpy(p, &w, sizeof w);
}

// A value of up to kShortEscape bytes that has no byte to escape, so that its escape code is
// the value itself, held in registers. It is read, and written back, in at most four words that
// stay inside its n bytes, overlapping where n is no sum of word sizes: no byte before or after
// the value is ever read, and none before or after its place is written. The form where SSE2 is
// missing; compiled everywhere, so that the tests run it.
class PlainShortWords {
 public:
  // Reads value[0, n): false (nothing kept) when n > kShortEscape or a byte needs escaping.
  VZ_SHORT_INLINE bool Load(const unsigned char* value, uint32_t n) {
    n_ = n;
    if (n >= 8) {
      if (n > kShortEscape) return false;
      w_[0] = LoadWord<uint64_t>(value);
      w_[3] = LoadWord<uint64_t>(value + n - 8);
      if (n > 16) {
        w_[1] = LoadWord<uint64_t>(value + 8);
        w_[2] = LoadWord<uint64_t>(value + n - 16);
        if (AnyEscaped(w_[1], w_[2])) return false;
      }
      return !AnyEscaped(w_[0], w_[3]);
    }
    if (n >= 4) {
      const uint64_t both = LoadWord<uint32_t>(value) | uint64_t(LoadWord<uint32_t>(value + n - 4))
                                                            << 32;
      w_[0] = both;
      return !AnyEscaped(both, both);
    }
    if (n == 0) return true;
    // One to three bytes: the first, the middle and the last cover them. The test sees them
    // repeated over all sixteen bytes.
    const uint32_t last = value[n - 1];
    const uint64_t three = value[0] | uint32_t(value[n >> 1]) << 8 | last << 16 | last << 24;
    w_[0] = three;
    return !AnyEscaped(three * 0x0000000100000001ull, three * 0x0000000100000001ull);
  }

  // Writes the n bytes read to dst[0, n).
  VZ_SHORT_INLINE void Store(char* dst) const {
    const uint32_t n = n_;
    if (n >= 8) {
      if (n > 16) {
        PutWord(dst + 8, w_[1]);
        PutWord(dst + n - 16, w_[2]);
      }
      PutWord(dst, w_[0]);
      PutWord(dst + n - 8, w_[3]);
    } else if (n >= 4) {
      PutWord(dst, static_cast<uint32_t>(w_[0]));
      PutWord(dst + n - 4, static_cast<uint32_t>(w_[0] >> 32));
    } else if (n != 0) {
      dst[0] = static_cast<char>(w_[0]);
      dst[n >> 1] = static_cast<char>(w_[0] >> 8);
      dst[n - 1] = static_cast<char>(w_[0] >> 16);
    }
  }

 private:
  uint64_t w_[4] = {0, 0, 0, 0};
  uint32_t n_ = 0;
};

#if VZ_VECTOR_SSE2
// The same in vector registers where the target has SSE2: one or two loads of 16 bytes, two of
// 8 or two of 4 that stay inside the value, overlapping, tested where they stand. Unlike the
// words, this form costs no more where a 64-bit word is a pair of registers.
class PlainShort {
 public:
  VZ_SHORT_INLINE bool Load(const unsigned char* value, uint32_t n) {
    n_ = n;
    if (n > 16) {
      if (n > kShortEscape) return false;
      lo_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
      hi_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + n - 16));
      return (EscapedBytes(lo_) | EscapedBytes(hi_)) == 0;
    }
    if (n >= 8) {
      lo_ = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(value)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value + n - 8)));
      return EscapedBytes(lo_) == 0;
    }
    // Below 8 bytes the vector's upper bytes are zeros, which the test would count: only the
    // bits of the bytes loaded are looked at.
    if (n >= 4) {
      lo_ = _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadWord<int>(value)),
                               _mm_cvtsi32_si128(LoadWord<int>(value + n - 4)));
      return (EscapedBytes(lo_) & 0xFFu) == 0;
    }
    if (n == 0) return true;
    // One to three bytes: the first, the middle and the last cover them.
    const uint32_t last = value[n - 1];
    lo_ = _mm_cvtsi32_si128(static_cast<int>(value[0] | uint32_t(value[n >> 1]) << 8 | last << 16));
    return (EscapedBytes(lo_) & 0x7u) == 0;
  }

  VZ_SHORT_INLINE void Store(char* dst) const {
    const uint32_t n = n_;
    if (n > 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo_);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), hi_);
    } else if (n >= 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo_);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n - 8), _mm_unpackhi_epi64(lo_, lo_));
    } else if (n >= 4) {
      PutWord(dst, _mm_cvtsi128_si32(lo_));
      PutWord(dst + n - 4, _mm_cvtsi128_si32(_mm_srli_si128(lo_, 4)));
    } else if (n != 0) {
      const uint32_t three = static_cast<uint32_t>(_mm_cvtsi128_si32(lo_));
      dst[0] = static_cast<char>(three);
      dst[n >> 1] = static_cast<char>(three >> 8);
      dst[n - 1] = static_cast<char>(three >> 16);
    }
  }

 private:
  __m128i lo_ = _mm_setzero_si128(), hi_ = _mm_setzero_si128();
  uint32_t n_ = 0;
};
#else
using PlainShort = PlainShortWords;
#endif

#if VZ_WIN32_VECTOR_ASM
inline constexpr Bytes16 kSplatMark0 = Splat16(kEscapedMarks[0]);
inline constexpr Bytes16 kSplatMark1 = Splat16(kEscapedMarks[1]);
inline constexpr Bytes16 kSplat0F = Splat16(0x0F);
// The test of EscapedBytes on xmm0, into %[mask]; xmm1 to xmm3 are scratch.
#define VZ_ESCAPED_BYTES_ASM     \
  "movdqa %%xmm0, %%xmm1\n\t"    \
  "pcmpeqb %[mark0], %%xmm1\n\t" \
  "movdqa %%xmm0, %%xmm2\n\t"    \
  "pcmpeqb %[mark1], %%xmm2\n\t" \
  "por %%xmm2, %%xmm1\n\t"       \
  "movdqa %%xmm0, %%xmm2\n\t"    \
  "psubusb %[low], %%xmm2\n\t"   \
  "pxor %%xmm3, %%xmm3\n\t"      \
  "pcmpeqb %%xmm3, %%xmm2\n\t"   \
  "por %%xmm2, %%xmm1\n\t"       \
  "pmovmskb %%xmm1, %[mask]\n\t"
#endif

// Stores value[0, n) at dst[0, n) and returns true when n <= kShortEscape and no byte of it
// needs escaping (its escape code is itself); otherwise stores nothing and returns false. The
// value is read whole before the first store, so it may overlap dst.
VZ_SHORT_INLINE bool CopyPlainShort(const unsigned char* value, uint32_t n, char* dst) {
#if VZ_WIN32_VECTOR_ASM
  // dst is an in-out operand ("+m"), not an output: a refused value leaves it unstored, and the
  // compiler must not take the bytes before the call as overwritten.
  if (n > kShortEscape) return false;
  unsigned mask = 0;
  if (n > 16) {
    unsigned first = 0;
    __asm__(
        "movdqu (%[v]), %%xmm0\n\t"
        "movdqu -16(%[v],%[n]), %%xmm4\n\t"
        "movdqa %%xmm0, %%xmm5\n\t" VZ_ESCAPED_BYTES_ASM
        "movdqa %%xmm4, %%xmm0\n\t"
        "movl %[mask], %[first]\n\t" VZ_ESCAPED_BYTES_ASM
        "orl %[first], %[mask]\n\t"
        "jnz 1f\n\t"
        "movdqu %%xmm5, (%[d])\n\t"
        "movdqu %%xmm4, -16(%[d],%[n])\n"
        "1:"
        : [mask] "=&r"(mask), [first] "=&r"(first),
          "+m"(*reinterpret_cast<char(*)[kShortEscape]>(dst))
        : [v] "r"(value), [n] "r"(n), [d] "r"(dst),
          "m"(*reinterpret_cast<const unsigned char(*)[kShortEscape]>(value)),
          [mark0] "m"(kSplatMark0), [mark1] "m"(kSplatMark1), [low] "m"(kSplat0F)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "cc");
    return mask == 0;
  }
  if (n >= 8) {
    __asm__(
        "movq (%[v]), %%xmm0\n\t"
        "movq -8(%[v],%[n]), %%xmm1\n\t"
        "punpcklqdq %%xmm1, %%xmm0\n\t" VZ_ESCAPED_BYTES_ASM
        "testl %[mask], %[mask]\n\t"
        "jnz 1f\n\t"
        "movq %%xmm0, (%[d])\n\t"
        "psrldq $8, %%xmm0\n\t"
        "movq %%xmm0, -8(%[d],%[n])\n"
        "1:"
        : [mask] "=&r"(mask), "+m"(*reinterpret_cast<char(*)[16]>(dst))
        : [v] "r"(value), [n] "r"(n), [d] "r"(dst),
          "m"(*reinterpret_cast<const unsigned char(*)[16]>(value)), [mark0] "m"(kSplatMark0),
          [mark1] "m"(kSplatMark1), [low] "m"(kSplat0F)
        : "xmm0", "xmm1", "xmm2", "xmm3", "cc");
    return mask == 0;
  }
  if (n >= 4) {
    // The upper bytes of the vector are zeros, which the test counts: only the low 8 bits.
    __asm__(
        "movd (%[v]), %%xmm0\n\t"
        "movd -4(%[v],%[n]), %%xmm1\n\t"
        "punpckldq %%xmm1, %%xmm0\n\t" VZ_ESCAPED_BYTES_ASM
        "testb %b[mask], %b[mask]\n\t"
        "jnz 1f\n\t"
        "movd %%xmm0, (%[d])\n\t"
        "psrldq $4, %%xmm0\n\t"
        "movd %%xmm0, -4(%[d],%[n])\n"
        "1:"
        : [mask] "=&q"(mask), "+m"(*reinterpret_cast<char(*)[8]>(dst))
        : [v] "r"(value), [n] "r"(n), [d] "r"(dst),
          "m"(*reinterpret_cast<const unsigned char(*)[8]>(value)), [mark0] "m"(kSplatMark0),
          [mark1] "m"(kSplatMark1), [low] "m"(kSplat0F)
        : "xmm0", "xmm1", "xmm2", "xmm3", "cc");
    return (mask & 0xFFu) == 0;
  }
  // Up to three bytes, one by one on the table.
  for (uint32_t i = 0; i < n; ++i) {
    if (g_EscapeTable[value[i]] != 0xFF) return false;
  }
  if (n != 0) {
    const unsigned char first = value[0], middle = value[n >> 1], last = value[n - 1];
    dst[0] = static_cast<char>(first);
    dst[n >> 1] = static_cast<char>(middle);
    dst[n - 1] = static_cast<char>(last);
  }
  return true;
#else
  PlainShort plain;
  if (!plain.Load(value, n)) return false;
  plain.Store(dst);
  return true;
#endif
}

#if VZ_WIN32_VECTOR_ASM
// One bit for each zero byte of the 16 bytes at block, which is 16-byte aligned: such a load
// never reaches into another page, whatever of it lies past the text being measured.
VZ_SHORT_INLINE unsigned ZeroBytesAligned16(uintptr_t block) {
  unsigned mask;
  __asm__(
      "pxor %%xmm0, %%xmm0\n\t"
      "pcmpeqb (%[b]), %%xmm0\n\t"
      "pmovmskb %%xmm0, %[mask]"
      : [mask] "=r"(mask)
      : [b] "r"(block), "m"(*reinterpret_cast<const char(*)[16]>(block))
      : "xmm0");
  return mask;
}
#endif

// strlen(text). On the 32-bit Windows g++ build a text whose zero byte lies within the two
// aligned 16-byte blocks at its start (a value of 17 to 32 bytes or more, by its place) is
// counted inline, by the two loads above: there strlen is a call through the C run time's
// import to a count byte by byte, dearer than the short append it serves. Elsewhere strlen.
VZ_SHORT_INLINE size_t TextLength(const char* text) {
#if VZ_WIN32_VECTOR_ASM
  const uintptr_t at = reinterpret_cast<uintptr_t>(text);
  const uintptr_t block = at & ~uintptr_t(15);
  const unsigned skip = static_cast<unsigned>(at & 15);
  // The bytes in front of the text shifted out; a zero byte after the first one is ignored.
  const unsigned first = ZeroBytesAligned16(block) >> skip;
  if (first) return static_cast<size_t>(__builtin_ctz(first));
  const unsigned second = ZeroBytesAligned16(block + 16);
  if (second) return 16 - skip + static_cast<size_t>(__builtin_ctz(second));
  return 32 - skip + std::strlen(reinterpret_cast<const char*>(block + 32));
#else
  return std::strlen(text);
#endif
}

// EscapeDecode of item[0, n) into out, which has room for n bytes: the bytes written, or -1 for
// a lone final escape mark or one before anything but an escape letter, with the bytes decoded
// before it left in out.
inline int UnescapeShort(const char* item, uint32_t n, unsigned char* out) {
  // The characters before the first escape mark are bytes of the value as they stand: one
  // search and one copy instead of a test of each (most items have no mark at all).
  const void* mark = n ? std::memchr(item, kEscapeMark, n) : nullptr;
  uint32_t i = mark ? static_cast<uint32_t>(static_cast<const char*>(mark) - item) : n;
  if (i) std::memcpy(out, item, i);
  uint32_t o = i;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(item[i]);
    if (c != static_cast<unsigned char>(kEscapeMark)) {
      out[o++] = c;
      continue;
    }
    if (++i == n) return -1;
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(item[i])];
    if (b == 0xFF) return -1;
    out[o++] = b;
  }
  return static_cast<int>(o);
}

// The plain-16 test: an item of n <= 16 characters without an escape mark is its own value.
// Then its characters are stored at out, followed by zeros up to 16 bytes, and true returned;
// otherwise nothing is stored. REQUIRES: 16 bytes readable at item (the caller's bound), 16
// writable at out. The form where SSE2 is missing; compiled everywhere, so that the tests run it.
inline bool UnescapePlain16Portable(const char* item, uint32_t n, unsigned char* out) {
  if (std::memchr(item, kEscapeMark, n)) return false;
  std::memcpy(out, item, n);
  std::memset(out + n, 0, 16 - n);
  return true;
}

// The same, by one load, one compare and one store where the target has SSE2.
VZ_SHORT_INLINE bool UnescapePlain16(const char* item, uint32_t n, unsigned char* out) {
#if VZ_VECTOR_SSE2
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes + 16 - n));
  const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(item)), keep);
  const __m128i marks = _mm_cmpeq_epi8(x, _mm_set1_epi8(kEscapeMark));
  if (_mm_movemask_epi8(marks) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
  return true;
#else
  return UnescapePlain16Portable(item, n, out);
#endif
}

}  // namespace vz
