#include "codec/Escape.h"

#include <cstring>

#include "codec/VectorLevel.h"

#if VZ_X86_VECTOR
#include <immintrin.h>
#endif

namespace vz {

unsigned char g_EscapeTable[256];
unsigned char g_UnescapeTable[256];

namespace {

// What the vector forms need to know of the tables, derived from them at load. The vector
// forms run only when the tables escape exactly the bytes 0x00-0x0F and two more (the
// backslash and "|"); they take every escape letter from the tables.
struct EscapeVectorForm {
  int level;                      // kVectorNone: the portable forms only
  unsigned char lowLetters[16];   // letters of the bytes 0x00-0x0F
  unsigned char other[2];         // the two further escaped bytes
  unsigned char otherLetters[2];  // and their letters
  // Expansion of eight bytes when the bits of mask say which of them are escaped: the shuffle
  // that places each byte, with a backslash (index 8) before each escaped one, and the length.
  unsigned char expand[256][16];
  unsigned char expandedLength[256];
};

EscapeVectorForm g_EscapeVector;

void BuildVectorForm(EscapeVectorForm& v) {
  v.level = kVectorNone;
  int others = 0;
  for (int b = 0; b < 256; ++b) {
    const bool escaped = g_EscapeTable[b] != 0xFF;
    if (b < 16) {
      if (!escaped) return;
      v.lowLetters[b] = g_EscapeTable[b];
    } else if (escaped) {
      if (others == 2) return;
      v.other[others] = static_cast<unsigned char>(b);
      v.otherLetters[others] = g_EscapeTable[b];
      ++others;
    }
  }
  if (others != 2) return;
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int k = 0; k < 8; ++k) {
      if (mask & (1 << k)) v.expand[mask][out++] = 8;
      v.expand[mask][out++] = static_cast<unsigned char>(k);
    }
    v.expandedLength[mask] = static_cast<unsigned char>(out);
    while (out < 16) v.expand[mask][out++] = 0x80;
  }
  v.level = DetectVectorLevel();
}

// The portable forms from a given position on: the definition of the code, one table lookup
// per byte. They take over where a vector form stops.
int EncodeFrom(const unsigned char* src, uint32_t srcLen, uint32_t i, char* dst, int64_t size,
               int64_t out) {
  if (out + 2 * int64_t(srcLen - i) + 1 <= size) {
    // Room for the longest form: no test per byte.
    for (; i < srcLen; ++i) {
      const unsigned char b = src[i];
      const unsigned char letter = g_EscapeTable[b];
      if (letter != 0xFF) {
        dst[out] = '\\';
        dst[out + 1] = static_cast<char>(letter);
        out += 2;
      } else {
        dst[out++] = static_cast<char>(b);
      }
    }
    dst[out] = '\0';
    return static_cast<int>(out);
  }
  for (; i < srcLen; ++i) {
    const unsigned char b = src[i];
    const unsigned char letter = g_EscapeTable[b];
    if (letter != 0xFF) {
      if (out + 2 > size) return -1;
      dst[out] = '\\';
      dst[out + 1] = static_cast<char>(letter);
      out += 2;
    } else {
      if (out + 1 > size) return -1;
      dst[out++] = static_cast<char>(b);
    }
  }
  if (out + 1 > size) return -1;
  dst[out] = '\0';
  return static_cast<int>(out);
}

// Decodes from (in, *outPos) on. *outPos is left where the decoding stopped, on a refusal too,
// so that the caller knows how far the definition wrote. Every refusal stops the loop early.
int DecodeFrom(const char* src, int32_t srcLen, int32_t in, unsigned char* dst, int32_t dstSize,
               int32_t* outPos) {
  int32_t out = *outPos;
  while (in < srcLen) {
    if (out + 1 > dstSize) break;
    const unsigned char c = static_cast<unsigned char>(src[in]);
    if (c != '\\') {
      dst[out++] = c;
      ++in;
      continue;
    }
    if (in + 1 == srcLen) break;
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(src[in + 1])];
    if (b == 0xFF) break;
    dst[out++] = b;
    in += 2;
  }
  *outPos = out;
  return in < srcLen ? -1 : out;
}

#if VZ_X86_VECTOR
// The escaped form of the 16 bytes x, whose escaped bytes mask marks (not 0), at dst: their
// letters put in their places, then each half of eight spread by one shuffle, a backslash
// before every letter. Two stores of 16 bytes; returns the characters that belong to the
// form (16 and one per escaped byte), so the second store may write up to 8 bytes past them.
VZ_VECTOR_INLINE("ssse3")
int64_t ExpandBlock16(const EscapeVectorForm& v, __m128i x, unsigned mask, char* dst) {
  const __m128i lowLetters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.lowLetters));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(15)), x);
  const __m128i isA = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v.other[0])));
  const __m128i isB = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v.other[1])));
  __m128i letters =
      _mm_or_si128(_mm_and_si128(low, _mm_shuffle_epi8(lowLetters, x)), _mm_andnot_si128(low, x));
  letters = _mm_or_si128(_mm_and_si128(isA, _mm_set1_epi8(static_cast<char>(v.otherLetters[0]))),
                         _mm_andnot_si128(isA, letters));
  letters = _mm_or_si128(_mm_and_si128(isB, _mm_set1_epi8(static_cast<char>(v.otherLetters[1]))),
                         _mm_andnot_si128(isB, letters));
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lo = _mm_unpacklo_epi64(letters, backslash);
  const __m128i hi = _mm_unpackhi_epi64(letters, backslash);
  const unsigned m0 = mask & 0xFF;
  const unsigned m1 = mask >> 8;
  const __m128i e0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.expand[m0]));
  const __m128i e1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.expand[m1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(lo, e0));
  const int64_t first = v.expandedLength[m0];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + first), _mm_shuffle_epi8(hi, e1));
  return first + v.expandedLength[m1];
}

// The escaped bytes of 16 bytes, as bits.
VZ_VECTOR_INLINE("ssse3")
unsigned EscapedBits16(const EscapeVectorForm& v, __m128i x) {
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(15)), x);
  const __m128i isA = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v.other[0])));
  const __m128i isB = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v.other[1])));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(isA, isB))));
}

// Encodes 16 bytes at a time: a block without an escaped byte is one store, any other block
// its expanded form. What one store writes past its own characters the next one overwrites;
// the loop stops while at least 8 input bytes remain, whose characters cover the last store's
// excess. Returns the input bytes used and sets *outPos.
VZ_VECTOR_FUNCTION("ssse3")
uint32_t EncodeBlocksSsse3(const unsigned char* src, uint32_t srcLen, char* dst, int64_t size,
                           int64_t* outPos) {
  const EscapeVectorForm& v = g_EscapeVector;
  uint32_t i = 0;
  int64_t out = 0;
  for (; uint64_t(i) + 24 <= srcLen && out + 32 <= size; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const unsigned mask = EscapedBits16(v, x);
    if (mask == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), x);
      out += 16;
    } else {
      out += ExpandBlock16(v, x, mask, dst + out);
    }
  }
  *outPos = out;
  return i;
}

// The same, testing 32 bytes at a time: a clean block of 32 is one store, any other is two
// halves of 16 as above.
VZ_VECTOR_FUNCTION("avx2")
uint32_t EncodeBlocksAvx2(const unsigned char* src, uint32_t srcLen, char* dst, int64_t size,
                          int64_t* outPos) {
  const EscapeVectorForm& v = g_EscapeVector;
  const __m256i fifteen = _mm256_set1_epi8(15);
  const __m256i otherA = _mm256_set1_epi8(static_cast<char>(v.other[0]));
  const __m256i otherB = _mm256_set1_epi8(static_cast<char>(v.other[1]));
  uint32_t i = 0;
  int64_t out = 0;
  for (; uint64_t(i) + 40 <= srcLen && out + 64 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(x, fifteen), x);
    const __m256i other =
        _mm256_or_si256(_mm256_cmpeq_epi8(x, otherA), _mm256_cmpeq_epi8(x, otherB));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(low, other)));
    if (mask == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + out), x);
      out += 32;
      continue;
    }
    const __m128i halves[2] = {_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1)};
    for (int h = 0; h < 2; ++h) {
      const unsigned m = (mask >> (16 * h)) & 0xFFFF;
      if (m == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), halves[h]);
        out += 16;
      } else {
        out += ExpandBlock16(v, halves[h], m, dst + out);
      }
    }
  }
  *outPos = out;
  return i;
}

// Decodes from *in while *in < end (one past end for a pair that spans it); no bounds of its
// own. Returns -1 for an invalid escape, else the pairs decoded.
inline int32_t DecodeBytesUpTo(const char* src, int32_t end, unsigned char* dst, int32_t* in,
                               int32_t* out) {
  int32_t i = *in;
  int32_t o = *out;
  int32_t pairs = 0;
  while (i < end) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    if (c != '\\') {
      dst[o++] = c;
      ++i;
      continue;
    }
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(src[i + 1])];
    if (b == 0xFF) return -1;
    dst[o++] = b;
    i += 2;
    ++pairs;
  }
  *in = i;
  *out = o;
  return pairs;
}

// One block of 16 characters at in (see DecodeBlocksSsse3 below); dense says the last block had
// four pairs or more and is updated. stored is raised to the end of every wide store that may
// reach past the bytes kept. Returns -1 for an invalid escape, else 0.
VZ_VECTOR_INLINE("ssse3")
int DecodeBlock16(const char* src, unsigned char* dst, int32_t& in, int32_t& out, bool& dense,
                  int32_t& stored) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + in));
  unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
  if (dense) {
    const int32_t pairs = DecodeBytesUpTo(src, in + 16, dst, &in, &out);
    if (pairs < 0) return -1;
    dense = pairs >= 4;
    return 0;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), x);
  if (mask == 0) {
    in += 16;
    out += 16;
    return 0;
  }
  if (out + 16 > stored) stored = out + 16;
  int32_t pairs = 0;
  int32_t used = 16;
  while (mask) {
    const int at = __builtin_ctz(mask);
    if (pairs == 4) {
      // The rest of a block dense with pairs byte by byte, and the next block too.
      const int32_t end = in + 16;
      in += at;
      out += at - pairs;
      if (DecodeBytesUpTo(src, end, dst, &in, &out) < 0) return -1;
      dense = true;
      return 0;
    }
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(src[in + at + 1])];
    if (b == 0xFF) return -1;
    unsigned char* to = dst + out + at - pairs;
    to[0] = b;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 1),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + in + at + 2)));
    const int32_t reached = static_cast<int32_t>(to + 17 - dst);
    if (reached > stored) stored = reached;
    ++pairs;
    // The escape letter is no backslash of its own, even when it is one.
    mask &= ~(3u << at);
    if (at == 15) used = 17;
  }
  in += used;
  out += used - pairs;
  return 0;
}

// Decodes 16 characters at a time. A block without a backslash is copied by one store; in a
// block with a few, each pair is decoded by the unescape table and the characters after it are
// stored again, one place further left; after the fourth pair the block goes byte by byte, and
// so do the blocks after it while they stay dense. Stores may write past the bytes kept; the
// loop stops while 64 more characters remain, whose bytes (at least 32) overwrite that excess
// (at most 24). *storedEnd is where the furthest such store ended, for the refusal to clear.
// Returns -1 for an invalid escape, with *inPos and *outPos at the start of the block that
// holds it (where the portable form takes over to find it again), else 0, with the positions
// reached.
VZ_VECTOR_FUNCTION("ssse3")
int DecodeBlocksSsse3(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize,
                      int32_t* inPos, int32_t* outPos, int32_t* storedEnd) {
  int32_t in = 0;
  int32_t out = 0;
  int32_t stored = 0;
  bool dense = false;
  int result = 0;
  while (int64_t(in) + 17 + 64 <= srcLen && int64_t(out) + 32 <= dstSize) {
    const int32_t blockIn = in;
    const int32_t blockOut = out;
    if (DecodeBlock16(src, dst, in, out, dense, stored) < 0) {
      in = blockIn;
      out = blockOut;
      result = -1;
      break;
    }
  }
  *inPos = in;
  *outPos = out;
  *storedEnd = stored;
  return result;
}

#endif

}  // namespace

int InitEscapeTables() {
  for (int b = 0; b < 256; ++b) {
    g_EscapeTable[b] = 0xFF;
    g_UnescapeTable[b] = 0xFF;
  }
  static const char kLetters[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                    '8', 't', 'n', 'b', 'c', 'r', 'e', 'f'};
  for (int b = 0; b < 16; ++b) g_EscapeTable[b] = static_cast<unsigned char>(kLetters[b]);
  g_EscapeTable[0x5C] = '\\';
  g_EscapeTable[0x7C] = 's';
  for (int b = 0; b < 256; ++b) {
    if (g_EscapeTable[b] != 0xFF) g_UnescapeTable[g_EscapeTable[b]] = static_cast<unsigned char>(b);
  }
  BuildVectorForm(g_EscapeVector);
  return 1;
}

void SetEscapeVectorLevel(int level) {
  g_EscapeVector.level = level;
}

int GetEscapeVectorLevel() {
  return g_EscapeVector.level;
}

int EscapeEncode(const unsigned char* src, uint32_t srcLen, char* dst, int32_t dstSize) {
  // Sizes are compared in 64 bits so that a huge srcLen cannot wrap the output position.
  uint32_t i = 0;
  int64_t out = 0;
#if VZ_X86_VECTOR
  // Short values, the most common ones, go straight to the portable form.
  if (srcLen >= 24 && g_EscapeVector.level >= kVectorSsse3) {
    i = g_EscapeVector.level >= kVectorAvx2 ? EncodeBlocksAvx2(src, srcLen, dst, dstSize, &out)
                                            : EncodeBlocksSsse3(src, srcLen, dst, dstSize, &out);
  }
#endif
  return EncodeFrom(src, srcLen, i, dst, dstSize, out);
}

int EscapeDecode(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize) {
  if (srcLen <= 0) return 0;
  int32_t in = 0;
  int32_t out = 0;
  int32_t stored = 0;
#if VZ_X86_VECTOR
  // The SSSE3 form serves every vector level: in text with a pair every few dozen characters a
  // wider test of 32 mostly fails and costs more than it saves. A block it refuses is decoded
  // again by the portable form below, which then refuses at the same pair.
  if (srcLen >= 81 && g_EscapeVector.level >= kVectorSsse3) {
    DecodeBlocksSsse3(src, srcLen, dst, dstSize, &in, &out, &stored);
  }
#endif
  const int n = DecodeFrom(src, srcLen, in, dst, dstSize, &out);
  // A refusal leaves the bytes decoded before it; what the wide stores put past them (raw
  // escaped text among it) goes back to zero.
  if (n < 0 && stored > out) std::memset(dst + out, 0, static_cast<size_t>(stored - out));
  return n;
}

}  // namespace vz
