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
  // For the AVX-512 form, which needs more of the tables: every escaped byte and every escape
  // letter below 0x80 (in both tables) and no letter 0. Indexed by a byte below 0x80: its letter,
  // or 0 when it is written as itself; and the unescape table's first half.
  bool wide;
  unsigned char letters[128];
  unsigned char unescape[128];
  // The shuffles that put a backslash slot before each of the first (second) 32 bytes of a
  // block: slot 2k takes byte k of the first source, slot 2k + 1 byte k of the second.
  unsigned char interleave[2][64];
  // For the AVX2 decoder, which squeezes out the backslashes that begin a pair eight characters
  // at a time: the shuffle that moves the other characters of eight to the front, for the first
  // and the second eight of a 16-byte lane (0x80 after them), and how many there are.
  unsigned char squeeze[2][256][8];
  unsigned char kept[256];
  // And its view of the unescape table by the two nibbles of a character: for each high nibble
  // that begins an escape letter (up to four; repeated when fewer), the bytes of the letters by
  // their low nibble, 0xFF where the character is no letter. With letters of more high nibbles,
  // avx2Decode is false and the AVX2 level decodes with the SSSE3 form.
  bool avx2Decode;
  // Whether the two further escaped bytes differ in one bit, which the AVX2 encoder's test of a
  // group asks; otherwise the AVX2 level encodes with the SSSE3 form.
  bool avx2Encode;
  // The two characters of every byte as an escape pair (its letter after the backslash), for
  // the AVX2 encoder's store of a pair at once; meaningful for the escaped bytes only.
  unsigned char pairs[256][2];
  unsigned char letterHigh[4];
  unsigned char letterRows[4][16];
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
  v.wide = true;
  for (int b = 0; b < 256; ++b) {
    const unsigned char letter = g_EscapeTable[b];
    if (letter == 0xFF) continue;
    if (b >= 0x80 || letter == 0 || letter >= 0x80) v.wide = false;
  }
  for (int c = 0; c < 256; ++c) {
    const unsigned char b = g_UnescapeTable[c];
    if (b != 0xFF && (c >= 0x80 || b >= 0x80)) v.wide = false;
  }
  for (int b = 0; b < 128; ++b) {
    v.letters[b] = g_EscapeTable[b] == 0xFF ? 0 : g_EscapeTable[b];
    v.unescape[b] = g_UnescapeTable[b];
  }
  for (int h = 0; h < 2; ++h) {
    for (int slot = 0; slot < 64; ++slot) {
      v.interleave[h][slot] = static_cast<unsigned char>(32 * h + slot / 2 + (slot & 1) * 64);
    }
  }
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      if (mask & (1 << k)) continue;
      v.squeeze[0][mask][n] = static_cast<unsigned char>(k);
      v.squeeze[1][mask][n] = static_cast<unsigned char>(8 + k);
      ++n;
    }
    v.kept[mask] = static_cast<unsigned char>(n);
    for (; n < 8; ++n) v.squeeze[0][mask][n] = v.squeeze[1][mask][n] = 0x80;
  }
  for (int b = 0; b < 256; ++b) {
    v.pairs[b][0] = static_cast<unsigned char>(kEscapeMark);
    v.pairs[b][1] = g_EscapeTable[b];
  }
  const unsigned otherBit = v.other[0] ^ v.other[1];
  v.avx2Encode = (otherBit & (otherBit - 1)) == 0;
  int highs = 0;
  v.avx2Decode = true;
  for (int c = 0; c < 256; ++c) {
    if (g_UnescapeTable[c] == 0xFF) continue;
    int row = 0;
    while (row < highs && v.letterHigh[row] != c >> 4) ++row;
    if (row == highs) {
      if (highs == 4) {
        v.avx2Decode = false;
        break;
      }
      v.letterHigh[highs++] = static_cast<unsigned char>(c >> 4);
      std::memset(v.letterRows[row], 0xFF, sizeof v.letterRows[row]);
    }
    v.letterRows[row][c & 15] = g_UnescapeTable[c];
  }
  if (highs == 0) v.avx2Decode = false;
  for (int row = highs; row < 4 && highs > 0; ++row) {
    v.letterHigh[row] = v.letterHigh[0];
    std::memcpy(v.letterRows[row], v.letterRows[0], sizeof v.letterRows[row]);
  }
  if (v.level >= kVectorAvx512 && !v.wide) v.level = kVectorAvx2;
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

// The AVX2 forms take a group of four blocks of 32 (128 bytes) a step and branch only where the
// branch is right along a text of one kind: on a pair of groups (a group, decoding with a pair
// begun before) without anything to escape or decode, which long plain values always are and
// text with an escape every few dozen bytes almost never is; on a group with only a few escapes,
// which typical text almost always is; and on a group that is all escapes or all pairs, which
// the worst text always is and other text almost never. Every other block takes the same steps
// whatever its bytes; a branch per block on its escapes would be taken at random on typical
// text. Clean pairs are copied by a loop of their own, which keeps nothing but the test's
// constants in registers; the other groups are taken out of line, with all of theirs. The last
// bytes go through the same steps, and only their own characters are stored. On x86-64 the
// encoder takes text with few escapes in two passes over a chunk instead (EscapeSparse below),
// whose one loop over the escapes ends once per chunk.

// Copies n bytes (0 < n <= 256) and up to 63 more, 64 at a time; returns the end of the copy.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
char* CopyAtLeast(const void* from, void* to, int64_t n) {
  const char* f = static_cast<const char*>(from);
  char* t = static_cast<char*>(to);
  const char* const until = f + n;
  do {
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + 32 * k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 32 * k)));
    }
    f += 64;
    t += 64;
  } while (f < until);
  return t;
}

// Copies exactly n bytes, 0 < n <= 128, by overlapping stores of up to 32.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
void CopyExactly(const char* from, char* to, uint32_t n) {
  if (n >= 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + n - 32));
    if (n > 64) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + n - 64));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), c);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n - 64), d);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n - 32), b);
  } else if (n >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), b);
  } else {
    std::memcpy(to, from, n);
  }
}

// Copies 128 bytes.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
void Copy128(const void* from, void* to) {
  CopyAtLeast(from, to, 1);
  CopyAtLeast(static_cast<const char*>(from) + 64, static_cast<char*>(to) + 64, 1);
}

// A group with at most this many escaped bytes in its 128 (typical text has about three) is
// encoded escape by escape: the bytes up to each are copied 64 at a time, whatever their number,
// then its pair is put after them. A few cost less so, a copy each, than the blocks' steps for
// every byte; a group with more takes the blocks, which do not slow down with the escapes.
constexpr int kFewEscapes = 12;

// The 128 bytes at group, whose escaped bytes are marked by low (the first 64) and high, escape
// by escape, at out; returns the end of their characters. Needs 256 bytes from group and 272
// bytes of room at out; writes up to 64 bytes past its characters, which the characters of the
// next 128 bytes must overwrite.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
char* EscapeFewBytes(const unsigned char* group, char* out, uint64_t low, uint64_t high) {
  const unsigned char* at = group;
  for (;;) {
    const bool inLow = low != 0;
    const uint64_t word = inLow ? low : high;
    if (word == 0) break;
    const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(word));
    const unsigned char* const escaped = group + (inLow ? bit : 64 + bit);
    if (escaped > at) CopyAtLeast(at, out, escaped - at);
    out += escaped - at;
    out[0] = '\\';
    out[1] = static_cast<char>(g_EscapeTable[*escaped]);
    out += 2;
    at = escaped + 1;
    low = inLow ? low & (low - 1) : low;
    high = inLow ? high : high & (high - 1);
  }
  if (group + 128 > at) CopyAtLeast(at, out, group + 128 - at);
  return out + (group + 128 - at);
}

// What the AVX2 encoder keeps in registers.
struct EncodeAvx2Registers {
  __m256i fifteen, otherA, otherB, letterA, letterB, lowLetters, backslash;
};

VZ_VECTOR_INLINE(VZ_ISA_AVX2)
EncodeAvx2Registers EncodeRegisters(const EscapeVectorForm& v) {
  EncodeAvx2Registers r;
  r.fifteen = _mm256_set1_epi8(15);
  r.otherA = _mm256_set1_epi8(static_cast<char>(v.other[0]));
  r.otherB = _mm256_set1_epi8(static_cast<char>(v.other[1]));
  r.letterA = _mm256_set1_epi8(static_cast<char>(v.otherLetters[0]));
  r.letterB = _mm256_set1_epi8(static_cast<char>(v.otherLetters[1]));
  r.lowLetters =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.lowLetters)));
  r.backslash = _mm256_set1_epi8('\\');
  return r;
}

// The escaped bytes of the 32 bytes x (0xFF each).
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
__m256i EscapedBytes32(const EncodeAvx2Registers& r, __m256i x) {
  const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(x, r.fifteen), x);
  const __m256i other =
      _mm256_or_si256(_mm256_cmpeq_epi8(x, r.otherA), _mm256_cmpeq_epi8(x, r.otherB));
  return _mm256_or_si256(low, other);
}

// The letters of the 32 bytes x, each byte itself where it has none.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
__m256i Letters32(const EncodeAvx2Registers& r, __m256i x, __m256i* low, __m256i* isA,
                  __m256i* isB) {
  *low = _mm256_cmpeq_epi8(_mm256_min_epu8(x, r.fifteen), x);
  *isA = _mm256_cmpeq_epi8(x, r.otherA);
  *isB = _mm256_cmpeq_epi8(x, r.otherB);
  __m256i letters = _mm256_blendv_epi8(x, _mm256_shuffle_epi8(r.lowLetters, x), *low);
  letters = _mm256_blendv_epi8(letters, r.letterA, *isA);
  return _mm256_blendv_epi8(letters, r.letterB, *isB);
}

// The letters of a block of escapes only, each after a backslash: two stores of 32 at out;
// returns their end.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
char* InterleaveLetters32(const EncodeAvx2Registers& r, __m256i letters, char* out) {
  // Quarters 0, 2 | 1, 3: the interleaves of each lane are then 32 characters in order.
  const __m256i quarters = _mm256_permute4x64_epi64(letters, 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi8(r.backslash, quarters));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                      _mm256_unpackhi_epi8(r.backslash, quarters));
  return out + 64;
}

// The escaped form of 32 bytes x that are all escaped, at out; returns its end.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
char* InterleaveBlock32(const EncodeAvx2Registers& r, __m256i x, char* out) {
  __m256i low, isA, isB;
  return InterleaveLetters32(r, Letters32(r, x, &low, &isA, &isB), out);
}

// Whether the 256 bytes x hold no byte to escape: the low bytes by their least byte, the two
// others (which differ in one bit joinBit, as the backslash and "|" do; the AVX2 encoder runs
// only then) by one compare per block of the bytes with that bit set with joined, their byte
// with it set.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
bool CleanGroups(__m256i fifteen, __m256i joinBit, __m256i joined, const __m256i (&x)[8]) {
  const __m256i least =
      _mm256_min_epu8(_mm256_min_epu8(_mm256_min_epu8(x[0], x[1]), _mm256_min_epu8(x[2], x[3])),
                      _mm256_min_epu8(_mm256_min_epu8(x[4], x[5]), _mm256_min_epu8(x[6], x[7])));
  __m256i marks[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    marks[k] = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x[2 * k], joinBit), joined),
                               _mm256_cmpeq_epi8(_mm256_or_si256(x[2 * k + 1], joinBit), joined));
  }
  const __m256i any = _mm256_or_si256(
      _mm256_or_si256(_mm256_or_si256(marks[0], marks[1]), _mm256_or_si256(marks[2], marks[3])),
      _mm256_cmpeq_epi8(_mm256_min_epu8(least, fifteen), least));
  return _mm256_testz_si256(any, any);
}

// The escaped form of the 32 bytes x at out; returns its end. Each byte's letter is put in its
// place; a block of escapes only is interleaved with backslashes (two stores of 32); any other
// is spread eight bytes at a time by the shuffle of their escape bits, a backslash before every
// letter (four stores of 16, which may write up to 8 bytes past the block's characters).
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
char* EscapeBlock32(const EscapeVectorForm& v, const EncodeAvx2Registers& r, __m256i x, char* out) {
  __m256i low, isA, isB;
  const __m256i letters = Letters32(r, x, &low, &isA, &isB);
  const unsigned mask =
      static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(low, _mm256_or_si256(isA, isB))));
  if (mask == 0xFFFFFFFFu) return InterleaveLetters32(r, letters, out);
  // Lane 0: bytes 0-7 (8-15), then eight backslashes; lane 1: bytes 16-23 (24-31), likewise.
  const __m256i first = _mm256_unpacklo_epi64(letters, r.backslash);
  const __m256i second = _mm256_unpackhi_epi64(letters, r.backslash);
  const unsigned m0 = mask & 0xFF, m1 = (mask >> 8) & 0xFF, m2 = (mask >> 16) & 0xFF,
                 m3 = mask >> 24;
  const __m256i e0 = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.expand[m0]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.expand[m2])), 1);
  const __m256i e1 = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.expand[m1]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.expand[m3])), 1);
  const __m256i s0 = _mm256_shuffle_epi8(first, e0);
  const __m256i s1 = _mm256_shuffle_epi8(second, e1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(s0));
  out += v.expandedLength[m0];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(s1));
  out += v.expandedLength[m1];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(s0, 1));
  out += v.expandedLength[m2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(s1, 1));
  return out + v.expandedLength[m3];
}

// The escaped form of the 128 bytes at group, which hold a byte to escape, at out; returns its
// end. A group of escapes only is interleaved block by block; one with up to kFewEscapes goes
// escape by escape when few is set (EscapeFewBytes' conditions hold); any other block by block.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
char* EscapeGroup(const EscapeVectorForm& v, const EncodeAvx2Registers& r,
                  const unsigned char* group, char* out, bool few) {
  uint32_t escaped[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    escaped[k] = static_cast<uint32_t>(_mm256_movemask_epi8(
        EscapedBytes32(r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 32 * k)))));
  }
  if ((escaped[0] | escaped[1] | escaped[2] | escaped[3]) == 0) {
    // The second group of a pair, or one of the last ones.
    Copy128(group, out);
    return out + 128;
  }
  if ((escaped[0] & escaped[1] & escaped[2] & escaped[3]) == 0xFFFFFFFFu) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      out = InterleaveBlock32(
          r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 32 * k)), out);
    }
    return out;
  }
  if (few && __builtin_popcount(escaped[0]) + __builtin_popcount(escaped[1]) +
                     __builtin_popcount(escaped[2]) + __builtin_popcount(escaped[3]) <=
                 kFewEscapes) {
    return EscapeFewBytes(group, out, escaped[0] | uint64_t(escaped[1]) << 32,
                          escaped[2] | uint64_t(escaped[3]) << 32);
  }
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    out = EscapeBlock32(v, r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 32 * k)),
                        out);
  }
  return out;
}

// Encodes groups of 128 bytes from *inPos while a group and 8 bytes after it are left and its
// stores fit (at most 256 bytes of characters), up to and including the second group in a row
// without a byte to escape; returns the end of the characters and sets *inPos. Out of line, with
// the constants of every step in its own registers, apart from the loop of clean groups.
__attribute__((noinline))
VZ_VECTOR_FUNCTION(VZ_ISA_AVX2) char* EscapeGroups(const unsigned char* src, uint32_t srcLen,
                                                   uint32_t* inPos, char* out, char* end) {
  const EscapeVectorForm& v = g_EscapeVector;
  const EncodeAvx2Registers r = EncodeRegisters(v);
  uint32_t i = *inPos;
  int clean = 0;  // groups in a row without a byte to escape
  while (uint64_t(i) + 128 + 8 <= srcLen && end - out >= 256) {
    const unsigned char* const group = src + i;
    i += 128;
    const char* const before = out;
    out = EscapeGroup(v, r, group, out, uint64_t(i) + 128 <= srcLen && end - out >= 272);
    // Two groups in a row without a byte to escape: the loop of clean groups goes on.
    clean = out - before == 128 ? clean + 1 : 0;
    if (clean == 2) break;
  }
  *inPos = i;
  return out;
}

// The rest after the groups: blocks of 32 while 8 bytes follow them and their stores fit, then
// the last bytes (up to 40, or all of a value of up to 64), encoded on the stack and stored when
// they and the terminator fit. Returns the end of the characters and sets *inPos.
__attribute__((noinline))
VZ_VECTOR_FUNCTION(VZ_ISA_AVX2) char* EscapeRest(const unsigned char* src, uint32_t srcLen,
                                                 uint32_t* inPos, char* out, char* end) {
  const EscapeVectorForm& v = g_EscapeVector;
  const EncodeAvx2Registers r = EncodeRegisters(v);
  uint32_t i = *inPos;
  while (uint64_t(i) + 32 + 8 <= srcLen && end - out >= 64) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (_mm256_movemask_epi8(EscapedBytes32(r, x)) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), x);
      out += 32;
    } else {
      out = EscapeBlock32(v, r, x, out);
    }
    i += 32;
  }
  const uint32_t rest = srcLen - i;
  if (rest > 0 && rest <= 64 && srcLen >= 64) {
    // The last 64 bytes of the value, of which the first 64 - rest are encoded already: all
    // of them encoded on the stack, the characters of the rest stored.
    const unsigned char* const last = src + srcLen - 64;
    const uint32_t skip = 64 - rest;
    alignas(32) char chars[128];
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last + 32));
    EscapeBlock32(v, r, y1, EscapeBlock32(v, r, y0, chars));
    const uint64_t bits =
        static_cast<uint32_t>(_mm256_movemask_epi8(EscapedBytes32(r, y0))) |
        uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(EscapedBytes32(r, y1)))) << 32;
    const uint32_t dropped =
        skip + static_cast<uint32_t>(__builtin_popcountll(bits & ((uint64_t(1) << skip) - 1)));
    const uint32_t n = rest + static_cast<uint32_t>(__builtin_popcountll(bits >> skip));
    if (end - out > int64_t(n)) {
      CopyExactly(chars + dropped, out, n);
      out += n;
      i = srcLen;
    }
  } else if (rest > 0 && rest <= 64) {
    alignas(32) unsigned char in[64] = {};
    alignas(32) char chars[128];
    std::memcpy(in, src + i, rest);
    // The zeros after the rest are escaped too; its own characters come first.
    char* const last =
        EscapeBlock32(v, r, _mm256_load_si256(reinterpret_cast<const __m256i*>(in)), chars);
    if (rest > 32)
      EscapeBlock32(v, r, _mm256_load_si256(reinterpret_cast<const __m256i*>(in + 32)), last);
    uint32_t n = rest;
    for (uint32_t k = 0; k < 2; ++k) {
      const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + 32 * k));
      const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(EscapedBytes32(r, x)));
      const uint32_t ownBits = rest >= 32 * (k + 1) ? bits
                               : rest <= 32 * k     ? 0
                                                    : bits & ((1u << (rest - 32 * k)) - 1);
      n += static_cast<uint32_t>(__builtin_popcount(ownBits));
    }
    if (end - out > int64_t(n)) {
      std::memcpy(out, chars, n);
      out += n;
      i = srcLen;
    }
  }
  *inPos = i;
  return out;
}

#if defined(__x86_64__)
// Text with an escape every few dozen bytes (typical item text has one in about 46) in two passes
// over a chunk of up to kSparseChunk bytes, so that no branch depends on how many escapes a
// block holds. The first pass stores each block of 32 where its first byte belongs (after the
// pairs of the escapes before it), which is right up to the block's first escape, and writes
// down the places of the escapes; the second stores at each escape its pair and the 32 bytes
// after it, which is right up to the next escape and covers the rest of its block. Its one
// loop ends once per chunk. Taken only where 64-bit masks are native.
constexpr uint32_t kSparseChunk = 1024;
// A block of 64 with more escapes ends the chunk before it: the group steps, whose cost does not
// grow with the escapes, take such text.
constexpr uint32_t kSparseBlockEscapes = 16;

// The escaped bytes of the 32 bytes x (0xFF each), with CleanGroups' constants: the low ones by
// their least value, the other two by one compare of the bytes with their differing bit set.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
__m256i JoinedEscapes32(__m256i fifteen, __m256i joinBit, __m256i joined, __m256i x) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(x, fifteen), x),
                         _mm256_cmpeq_epi8(_mm256_or_si256(x, joinBit), joined));
}

// Writes at places the place of every set bit of the first four of bits, plus first (a spent
// mask gives first + 64), whatever their number, and returns the bits left.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
uint64_t FourPlaces(uint64_t bits, uint32_t first, uint32_t* places) {
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    places[k] = first + static_cast<uint32_t>(_tzcnt_u64(bits));
    // Four scalar stores: the compiler, seeing them side by side, would build a vector of the
    // places at a greater cost.
    __asm__("" : : "r"(places) : "memory");
    bits = _blsr_u64(bits);
  }
  return bits;
}

// Encodes chunks from *inPos while 64 bytes follow a chunk of at least 128 (the second pass reads
// up to 33 bytes past it) and twice its size and 128 bytes fit; up to the end of the first chunk
// without an escape, or up to a block that has more than kSparseBlockEscapes. Writes up to 96
// bytes past the characters, which the characters that follow overwrite: those of the next 64
// bytes or more, or of the block that ended the chunk (over 80). Returns the end of the
// characters and sets *inPos.
__attribute__((noinline))
VZ_VECTOR_FUNCTION(VZ_ISA_AVX2) char* EscapeSparse(const unsigned char* src, uint32_t srcLen,
                                                   uint32_t* inPos, char* out, char* end) {
  const EscapeVectorForm& v = g_EscapeVector;
  const unsigned bit = v.other[0] ^ v.other[1];
  const __m256i fifteen = _mm256_set1_epi8(15), joinBit = _mm256_set1_epi8(static_cast<char>(bit)),
                joined = _mm256_set1_epi8(static_cast<char>(v.other[0] | bit));
  uint32_t i = *inPos;
  uint32_t places[kSparseChunk / 64 * kSparseBlockEscapes + 4];
  for (;;) {
    int64_t len = int64_t(srcLen) - i - 64;
    const int64_t room = ((end - out) - 128) / 2;
    if (len > room) len = room;
    if (len > int64_t(kSparseChunk)) len = kSparseChunk;
    if (len < 128) break;
    const uint32_t blocks = static_cast<uint32_t>(len) & ~63u;
    const unsigned char* const chunk = src + i;
    // The characters of chunk byte a go to base + a + the escapes before a.
    char* const base = out;
    uint32_t n = 0;
    uint32_t a = 0;
    for (; a < blocks; a += 64) {
      const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + a));
      const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + a + 32));
      const uint32_t m0 = static_cast<uint32_t>(
          _mm256_movemask_epi8(JoinedEscapes32(fifteen, joinBit, joined, x0)));
      const uint32_t m1 = static_cast<uint32_t>(
          _mm256_movemask_epi8(JoinedEscapes32(fifteen, joinBit, joined, x1)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + a + n), x0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + a + 32 + n + _mm_popcnt_u32(m0)), x1);
      const uint64_t bits = m0 | uint64_t(m1) << 32;
      const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u64(bits));
      // The places of the first four whatever their number; a branch only for a block of more,
      // which typical text rarely has.
      uint64_t more = FourPlaces(bits, a, places + n);
      if (more != 0) {
        if (count > kSparseBlockEscapes) break;
        for (uint32_t* p = places + n + 4; more != 0; more = _blsr_u64(more)) {
          *p++ = a + static_cast<uint32_t>(_tzcnt_u64(more));
        }
      }
      n += count;
    }
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t at = places[k];
      char* const pair = base + at + k;
      const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + at + 1));
      std::memcpy(pair, v.pairs[chunk[at]], 2);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pair + 2), after);
    }
    i += a;
    out = base + a + n;
    if (a < blocks || n == 0) break;
  }
  *inPos = i;
  return out;
}
#endif

// Encodes with the groups and blocks above: pairs of groups without a byte to escape (plain
// text is nothing else) copied in this loop, which keeps only the test's constants in
// registers; text with few escapes by EscapeSparse (on x86-64), any other group by EscapeGroups,
// the rest by EscapeRest. Returns the input bytes
// used and sets *outPos; the portable form does the rest, including the terminator and any
// refusal.
VZ_VECTOR_FUNCTION(VZ_ISA_AVX2)
uint32_t EncodeBlocksAvx2(const unsigned char* src, uint32_t srcLen, char* dst, int64_t size,
                          int64_t* outPos) {
  const EscapeVectorForm& v = g_EscapeVector;
  const unsigned bit = v.other[0] ^ v.other[1];
  const __m256i fifteen = _mm256_set1_epi8(15), joinBit = _mm256_set1_epi8(static_cast<char>(bit)),
                joined = _mm256_set1_epi8(static_cast<char>(v.other[0] | bit));
  uint32_t i = 0;
  char* out = dst;
  char* const end = dst + (size > 0 ? size : 0);  // a negative size fits nothing
  for (;;) {
    // A clean pair is stored exactly, its characters its bytes.
    while (uint64_t(i) + 256 <= srcLen && end - out >= 256) {
      const unsigned char* const pair = src + i;
      __m256i x[8];
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k)
        x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair + 32 * k));
      if (!CleanGroups(fifteen, joinBit, joined, x)) break;
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), x[k]);
      out += 256;
      i += 256;
    }
    if (uint64_t(i) + 128 + 8 > srcLen || end - out < 256) break;
    uint32_t at = i;  // i itself stays in a register through the loop of clean pairs
#if defined(__x86_64__)
    // Text with few escapes in two passes; from a block with more (or with too little left for
    // a chunk), the groups.
    out = EscapeSparse(src, srcLen, &at, out, end);
    if (at == i) out = EscapeGroups(src, srcLen, &at, out, end);
#else
    out = EscapeGroups(src, srcLen, &at, out, end);
#endif
    i = at;
  }
  out = EscapeRest(src, srcLen, &i, out, end);
  *outPos = out - dst;
  return i;
}

// The places of the escape letters in a block of characters (32 or 64, the width of Bits)
// whose backslashes are marked by backslash; carry says that the block's first character is the
// letter of a pair begun in the block before, and is set for the next block. Within a run of
// backslashes every second one is a letter: the runs that start on an odd place are told apart
// from the others by one add.
template <class Bits>
inline Bits LetterPlaces(Bits backslash, Bits& carry) {
  const Bits even = static_cast<Bits>(0x5555555555555555ull);
  backslash &= static_cast<Bits>(~carry);
  const Bits follows = static_cast<Bits>(backslash << 1 | carry);
  const Bits oddStarts = backslash & static_cast<Bits>(~even) & static_cast<Bits>(~follows);
  Bits runs;
  carry = __builtin_add_overflow(oddStarts, backslash, &runs) ? 1 : 0;
  return static_cast<Bits>((even ^ static_cast<Bits>(runs << 1)) & follows);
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

// What the AVX2 decoder keeps in registers.
struct DecodeAvx2Registers {
  __m256i backslash, lowNibble, high[4], rows[4], bitOfByte, byteOfBit, oddBytes, none;
};

VZ_VECTOR_INLINE(VZ_ISA_AVX2)
DecodeAvx2Registers DecodeRegisters(const EscapeVectorForm& v) {
  DecodeAvx2Registers r;
  r.backslash = _mm256_set1_epi8('\\');
  r.lowNibble = _mm256_set1_epi8(15);
  for (int k = 0; k < 4; ++k) {
    r.high[k] = _mm256_set1_epi8(static_cast<char>(v.letterHigh[k]));
    r.rows[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.letterRows[k])));
  }
  r.bitOfByte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
  r.byteOfBit = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  r.oddBytes = _mm256_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1, 1, 3, 5,
                                7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  r.none = _mm256_set1_epi8(static_cast<char>(0xFF));
  return r;
}

// The byte of every character of x as an escape letter, 0xFF where it is none.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
__m256i LetterBytes32(const DecodeAvx2Registers& r, __m256i x) {
  const __m256i low = _mm256_and_si256(x, r.lowNibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), r.lowNibble);
  __m256i bytes = r.none;
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    bytes = _mm256_blendv_epi8(bytes, _mm256_shuffle_epi8(r.rows[k], low),
                               _mm256_cmpeq_epi8(high, r.high[k]));
  }
  return bytes;
}

// Two rows of 8 bytes as one register.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
__m128i Rows8(const unsigned char* first, const unsigned char* second) {
  const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
  return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(second)));
}

// One block of 32 characters x whose backslashes are marked by backslash: the pairs' bytes in
// place of their letters, the backslashes that begin a pair squeezed out, stored at *out eight
// characters at a time (four stores of 8, up to 8 bytes past the block's own; nothing past
// *out + 32). A block of pairs only (every even place begins one) is one store of its 16 bytes.
// carry as for LetterPlaces. Returns false, storing nothing and leaving carry, at an invalid
// escape letter.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
bool UnescapeBlock32(const EscapeVectorForm& v, const DecodeAvx2Registers& r, __m256i x,
                     uint32_t backslash, uint32_t& carry, unsigned char*& out) {
  // The places for either carry, found without waiting for the block before; only the choice
  // waits for it.
  uint32_t carryIfNone = 0, carryIfOne = 1;
  const uint32_t lettersIfNone = LetterPlaces(backslash, carryIfNone);
  const uint32_t lettersIfOne = LetterPlaces(backslash, carryIfOne);
  const uint32_t letters = carry ? lettersIfOne : lettersIfNone;
  const uint32_t carryOut = carry ? carryIfOne : carryIfNone;
  const uint32_t starts = backslash & ~letters;
  const __m256i bytes = LetterBytes32(r, x);
  const uint32_t none =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, r.none)));
  if ((none & letters) != 0) return false;
  carry = carryOut;
  if (starts == 0x55555555u) {
    const __m256i odd = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(bytes, r.oddBytes), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(odd));
    out += 16;
    return true;
  }
  const __m256i letterBytes = _mm256_cmpeq_epi8(
      _mm256_and_si256(
          _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(letters)), r.byteOfBit),
          r.bitOfByte),
      r.bitOfByte);
  const __m256i chars = _mm256_blendv_epi8(x, bytes, letterBytes);
  const unsigned m0 = starts & 0xFF, m1 = (starts >> 8) & 0xFF, m2 = (starts >> 16) & 0xFF,
                 m3 = starts >> 24;
  const __m256i keep =
      _mm256_inserti128_si256(_mm256_castsi128_si256(Rows8(v.squeeze[0][m0], v.squeeze[1][m1])),
                              Rows8(v.squeeze[0][m2], v.squeeze[1][m3]), 1);
  const __m256i kept = _mm256_shuffle_epi8(chars, keep);
  const __m128i lane0 = _mm256_castsi256_si128(kept);
  const __m128i lane1 = _mm256_extracti128_si256(kept, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lane0);
  out += v.kept[m0];
  _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(lane0));
  out += v.kept[m1];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lane1);
  out += v.kept[m2];
  _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(lane1));
  out += v.kept[m3];
  return true;
}

VZ_VECTOR_INLINE(VZ_ISA_AVX2)
uint32_t BackslashBits32(const DecodeAvx2Registers& r, __m256i x) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, r.backslash)));
}

// A group of 128 characters that are 64 pairs, begun on the even places (the worst text), when
// no pair is begun before it: the letters of two blocks at a time taken out and looked up
// together, 64 bytes stored at out. Returns false, storing nothing, for any other group or an
// invalid letter among them.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
bool UnescapePairsOnly(const DecodeAvx2Registers& r, const __m256i (&x)[4],
                       const uint32_t (&backslash)[4], unsigned char*& out) {
  // With no pair begun before, a backslash on every even place begins a pair there whatever
  // the odd places hold: each letter is the character after it.
  if ((backslash[0] & backslash[1] & backslash[2] & backslash[3] & 0x55555555u) != 0x55555555u) {
    return false;
  }
  __m128i letters[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    letters[k] = _mm256_castsi256_si128(
        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x[k], r.oddBytes), 0x08));
  }
  const __m256i first =
      LetterBytes32(r, _mm256_inserti128_si256(_mm256_castsi128_si256(letters[0]), letters[1], 1));
  const __m256i second =
      LetterBytes32(r, _mm256_inserti128_si256(_mm256_castsi128_si256(letters[2]), letters[3], 1));
  const __m256i none =
      _mm256_or_si256(_mm256_cmpeq_epi8(first, r.none), _mm256_cmpeq_epi8(second, r.none));
  if (!_mm256_testz_si256(none, none)) return false;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), second);
  out += 64;
  return true;
}

// A group with at most this many backslashes in its 128 characters (typical text has about
// three) is decoded pair by pair: the characters up to each pair are copied by four stores of
// 32, whatever their number, then the pair's byte is put after them. A few pairs cost less so,
// a copy each, than the AVX2 blocks' look-up of every character; a group with more takes the
// blocks, which do not slow down with the pairs. (Copies of 64 at a time, as in the encoder,
// were slower here.)
constexpr int kFewPairs = 12;

// The 128 characters from in, whose backslashes are marked by low (the first 64) and high, pair
// by pair; a pair begun before in (carry) is finished first, and a pair that begins at the
// group's last character is finished too (in then ends one past the group). Needs 257
// characters from in and 256 bytes of room from out; writes up to 128 bytes past the group's
// bytes, which the bytes of the next 128 must overwrite. Returns false at an invalid escape
// letter, with in at its backslash (or, for the pair begun before, in and carry unchanged) and
// out after the bytes before it.
VZ_VECTOR_INLINE(VZ_ISA_AVX2)
bool DecodeFewPairs(const char* src, int32_t& in, unsigned char*& out, uint32_t& carry,
                    unsigned char*& stored, uint64_t low, uint64_t high) {
  const char* const group = src + in;
  const char* at = group;
  unsigned char* o = out;
  unsigned char* reach = out;
  bool ok = true;
  if (carry) {
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(group[0])];
    if (b == 0xFF) return false;  // in and carry as they were: the caller backs up to the pair
    *o++ = b;
    ++at;
    low &= ~uint64_t(1);
    carry = 0;
  }
  for (;;) {
    const bool inLow = low != 0;
    const uint64_t word = inLow ? low : high;
    if (word == 0) break;
    const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(word));
    const char* const pair = group + (inLow ? bit : 64 + bit);
    Copy128(at, o);
    reach = o + 128;
    o += pair - at;
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(pair[1])];
    if (b == 0xFF) {
      at = pair;
      ok = false;
      break;
    }
    *o++ = b;
    at = pair + 2;
    // The pair's backslash and its letter, which may be one too (in the next word, after bit 63).
    const uint64_t done = uint64_t(3) << bit;
    low = inLow ? low & ~done : low;
    high = inLow ? high & ~uint64_t(bit == 63) : high & ~done;
  }
  if (ok && at < group + 128) {
    Copy128(at, o);
    reach = o + 128;
    o += group + 128 - at;
    at = group + 128;
  }
  if (reach > stored) stored = reach;
  in = static_cast<int32_t>(at - src);
  out = o;
  return ok;
}

// Decodes from *inPos (where no pair is begun before) to the end, with the groups and blocks
// above. A group of four blocks runs while 64 more characters follow it and 160 bytes of room
// remain (a group goes pair by pair only while 384 more follow it and 256 bytes of room remain), a
// block while 96 more characters follow it and 64 bytes of room remain. The last characters (64 to
// 128 of them, at least 32 bytes, which overwrite what the last block wrote past its own; or all of
// a text of up to 128) are copied when they hold no backslash, else copied to the stack, decoded
// there and stored exactly, when they fit. At a block with an invalid escape, a lone final
// backslash or too little room the loop stops and *inPos and *outPos are at its start (at the
// backslash of a pair that spans blocks), where the portable form takes over and finds the refusal
// again. *storedEnd is where the furthest store may have ended.
__attribute__((noinline))
VZ_VECTOR_FUNCTION(VZ_ISA_AVX2) void DecodeMixedAvx2(const char* src, int32_t srcLen,
                                                     unsigned char* dst, unsigned char* end,
                                                     int32_t* inPos, unsigned char** outPos,
                                                     unsigned char** storedEnd) {
  const EscapeVectorForm& v = g_EscapeVector;
  const DecodeAvx2Registers r = DecodeRegisters(v);
  int32_t in = *inPos;
  unsigned char* out = *outPos;
  unsigned char* stored = dst;
  uint32_t carry = 0;
  bool stopped = false;
  if (int64_t(in) + 128 + 64 <= srcLen && end - out >= 160) {
    __m256i x[4], next[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in + 32 * k));
    for (;;) {
      uint32_t backslash[4];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) backslash[k] = BackslashBits32(r, x[k]);
      const bool more = int64_t(in) + 256 + 64 <= srcLen;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        next[k] =
            more ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in + 128 + 32 * k))
                 : x[k];
      }
      if ((backslash[0] | backslash[1] | backslash[2] | backslash[3] | carry) == 0) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), x[k]);
        out += 128;
        in += 128;
      } else if (carry == 0 && UnescapePairsOnly(r, x, backslash, out)) {
        in += 128;
      } else if (__builtin_popcount(backslash[0]) + __builtin_popcount(backslash[1]) +
                         __builtin_popcount(backslash[2]) + __builtin_popcount(backslash[3]) <=
                     kFewPairs &&
                 int64_t(in) + 512 <= srcLen && end - out >= 256) {
        if (!DecodeFewPairs(src, in, out, carry, stored,
                            backslash[0] | uint64_t(backslash[1]) << 32,
                            backslash[2] | uint64_t(backslash[3]) << 32)) {
          stopped = true;
          break;
        }
        // The group ended one character later or earlier than it began; it is loaded again.
        if (!more || end - out < 160 || int64_t(in) + 128 + 64 > srcLen) break;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
          x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in + 32 * k));
        }
        continue;
      } else {
        for (int k = 0; k < 4; ++k) {
          unsigned char* const blockOut = out;
          if (!UnescapeBlock32(v, r, x[k], backslash[k], carry, out)) {
            stopped = true;
            break;
          }
          if (blockOut + 64 > stored) stored = blockOut + 64;
          in += 32;
        }
        if (stopped) break;
      }
      if (!more || end - out < 160) break;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) x[k] = next[k];
    }
  }
  while (!stopped && int64_t(in) + 128 <= srcLen && end - out >= 64) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in));
    unsigned char* const blockOut = out;
    if (!UnescapeBlock32(v, r, x, BackslashBits32(r, x), carry, out)) {
      stopped = true;
      break;
    }
    if (blockOut + 64 > stored) stored = blockOut + 64;
    in += 32;
  }
  in -= static_cast<int32_t>(carry);
  const int32_t rest = srcLen - in;
  bool clean = !stopped && rest > 0 && rest <= 128 && srcLen >= 32;
  if (clean) {
    // Blocks of 32 from in, and the last 32 characters of the text (which may begin before in:
    // a backslash there only sends the rest the longer way).
    uint32_t any =
        BackslashBits32(r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + srcLen - 32)));
    for (int32_t k = 0; k + 32 <= rest; k += 32) {
      any |= BackslashBits32(r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in + k)));
    }
    clean = any == 0 && end - out >= rest;
    if (clean) {
      CopyExactly(src + in, reinterpret_cast<char*>(out), static_cast<uint32_t>(rest));
      out += rest;
      in = srcLen;
    }
  }
  if (!clean && !stopped && rest > 0 && rest <= 128) {
    alignas(32) char chars[128 + 64] = {};
    alignas(32) unsigned char bytes[128 + 64];
    std::memcpy(chars, src + in, static_cast<size_t>(rest));
    // Only the rest's own backslashes count; the zeros after it come out as themselves, after
    // its bytes. A backslash that begins a pair at its end is a lone one: left to the portable
    // form, which refuses it.
    uint32_t restCarry = 0;
    unsigned char* last = bytes;
    bool ok = true;
    int blocks = 0;
    for (; ok && 32 * blocks < rest; ++blocks) {
      const char* const at = chars + 32 * blocks;
      const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
      const int own = rest - 32 * blocks;
      uint32_t backslash = BackslashBits32(r, x);
      if (own < 32) {
        backslash &= (1u << own) - 1;
        uint32_t c = restCarry;
        if (LetterPlaces(backslash, c) >> own) ok = false;
      }
      ok = ok && UnescapeBlock32(v, r, x, backslash, restCarry, last);
    }
    const int64_t n = (last - bytes) - (32 * blocks - rest);
    if (ok && restCarry == 0 && end - out >= n) {
      std::memcpy(out, bytes, static_cast<size_t>(n));
      out += n;
      in = srcLen;
    }
  }
  *inPos = in;
  *outPos = out;
  *storedEnd = stored;
}

// Decodes with the forms above: pairs of groups without a backslash (plain text is nothing
// else) copied in this loop, which keeps only the backslash in a register; from the first
// other pair on, DecodeMixedAvx2. At a block with an invalid escape, a lone final backslash or
// too little room the decoder stops and *inPos and *outPos are at its start (at the backslash
// of a pair that spans blocks), where the portable form takes over and finds the refusal again.
// *storedEnd is where the furthest store may have ended.
VZ_VECTOR_FUNCTION(VZ_ISA_AVX2)
void DecodeBlocksAvx2(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize,
                      int32_t* inPos, int32_t* outPos, int32_t* storedEnd) {
  unsigned char* const end = dst + (dstSize > 0 ? dstSize : 0);  // a negative size fits nothing
  const __m256i mark = _mm256_set1_epi8(kEscapeMark);
  int32_t in = 0;
  unsigned char* out = dst;
  // A clean pair is stored exactly, its bytes its characters.
  while (int64_t(in) + 256 <= srcLen && end - out >= 256) {
    const char* const pair = src + in;
    __m256i x[8], any = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair + 32 * k));
      any = _mm256_or_si256(any, _mm256_cmpeq_epi8(x[k], mark));
    }
    if (!_mm256_testz_si256(any, any)) break;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), x[k]);
    out += 256;
    in += 256;
  }
  unsigned char* stored = dst;
  if (in < srcLen) DecodeMixedAvx2(src, srcLen, dst, end, &in, &out, &stored);
  *inPos = in;
  *outPos = static_cast<int32_t>(out - dst);
  *storedEnd = static_cast<int32_t>(stored - dst);
}

// The AVX-512 forms: 64 bytes per step and no branch on what the bytes are. Masks of 64 bits
// stay whole in the 32-bit build as well, where the compiler splits them.

// The low n bits, n <= 64.
VZ_VECTOR_INLINE(VZ_ISA_AVX512)
uint64_t LowBits(uint32_t n) {
  return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

VZ_VECTOR_INLINE(VZ_ISA_AVX512)
uint32_t CountBits(uint64_t bits) {
  return static_cast<uint32_t>(__builtin_popcountll(bits));
}

// The escaped bytes among the first count of the 64 bytes x, as bits, and in *letter each
// byte's letter (0 where it has none; escaped bytes are below 0x80).
VZ_VECTOR_INLINE(VZ_ISA_AVX512)
uint64_t EscapedBits64(const __m512i (&table)[4], __m512i x, uint32_t count, __m512i* letter) {
  *letter = _mm512_permutex2var_epi8(table[0], x, table[1]);
  return _mm512_mask_test_epi8_mask(LowBits(count) & ~_mm512_movepi8_mask(x), *letter, *letter);
}

// The escaped form of the 64 bytes x (bytes past count are zero), whose letters and escaped
// bytes EscapedBits64 gave: each byte gets a slot for a backslash before it, used when the byte
// is escaped (its letter then in its place); the unused slots are squeezed out. The characters
// of the first 32 bytes end up in *first (*firstLength of them), of the other 32 in *second;
// what follows them in each register is zero.
VZ_VECTOR_INLINE(VZ_ISA_AVX512)
void ExpandBlock64(const __m512i (&table)[4], __m512i x, __m512i letter, uint64_t escaped,
                   uint32_t count, __m512i* first, uint32_t* firstLength, __m512i* second,
                   uint32_t* secondLength) {
  const uint32_t count0 = count < 32 ? count : 32, count1 = count - count0;
  const __m512i chars = _mm512_mask_mov_epi8(x, escaped, letter);
  // Slot 2k holds the backslash of byte k, slot 2k + 1 the byte's character.
#if defined(__x86_64__)
  // The used slots, deposited from the bits.
  const __m512i backslashes = _mm512_set1_epi8('\\');
  const __m512i slots0 = _mm512_permutex2var_epi8(backslashes, table[2], chars);
  const __m512i slots1 = _mm512_permutex2var_epi8(backslashes, table[3], chars);
  const uint64_t even = 0x5555555555555555ull, odd = ~even;
  const uint64_t used0 = _pdep_u64(escaped, even) | (odd & LowBits(2 * count0));
  const uint64_t used1 = _pdep_u64(escaped >> 32, even) | (odd & LowBits(2 * count1));
#else
  // No 64-bit deposit here: only the backslashes of escaped bytes are put in, and a slot is
  // used exactly when it is not zero (neither a letter nor a byte written as itself is zero).
  const __m512i backslashes = _mm512_maskz_mov_epi8(escaped, _mm512_set1_epi8('\\'));
  const __m512i slots0 = _mm512_permutex2var_epi8(backslashes, table[2], chars);
  const __m512i slots1 = _mm512_permutex2var_epi8(backslashes, table[3], chars);
  const uint64_t used0 = _mm512_test_epi8_mask(slots0, slots0);
  const uint64_t used1 = _mm512_test_epi8_mask(slots1, slots1);
#endif
  *first = _mm512_maskz_compress_epi8(used0, slots0);
  *second = _mm512_maskz_compress_epi8(used1, slots1);
  *firstLength = count0 + CountBits(escaped & 0xFFFFFFFFu);
  *secondLength = count1 + CountBits(escaped >> 32);
}

// Both steps for one block.
VZ_VECTOR_INLINE(VZ_ISA_AVX512)
void EscapeBlock64(const __m512i (&table)[4], __m512i x, uint32_t count, __m512i* first,
                   uint32_t* firstLength, __m512i* second, uint32_t* secondLength) {
  __m512i letter;
  const uint64_t escaped = EscapedBits64(table, x, count, &letter);
  ExpandBlock64(table, x, letter, escaped, count, first, firstLength, second, secondLength);
}

// Encodes 64 bytes at a time. Blocks followed by at least 32 more input bytes are stored by two
// whole stores of 64: what the second writes past the block's characters (at most 32 bytes)
// the characters of those bytes overwrite. Four such blocks (256 bytes) are first tested
// together: a group without an escaped byte, the common case in long values, is copied by four
// stores of exactly its bytes. One branch per group stays predictable on either kind of text:
// text with an escape every few dozen bytes almost never has a clean group, text without one
// always does; a branch per block of 64 would be taken at random on the first kind. The rest,
// up to 64 bytes at a time, is stored exactly, while its characters and the terminator fit.
// Returns the input bytes used and sets *outPos; the portable form does the rest, including
// the terminator and any refusal.
VZ_VECTOR_FUNCTION(VZ_ISA_AVX512)
uint32_t EncodeBlocksAvx512(const unsigned char* src, uint32_t srcLen, char* dst, int64_t size,
                            int64_t* outPos) {
  const EscapeVectorForm& v = g_EscapeVector;
  const __m512i table[4] = {_mm512_loadu_si512(v.letters), _mm512_loadu_si512(v.letters + 64),
                            _mm512_loadu_si512(v.interleave[0]),
                            _mm512_loadu_si512(v.interleave[1])};
  uint32_t i = 0;
  int64_t out = 0;
  __m512i first, second;
  uint32_t n0, n1;
  // Each group and block is loaded one step ahead of its stores: a load after a store whose
  // address matches it in the low 12 bits waits for the store, and a source and destination
  // that far apart in a page would otherwise meet that on every block. A group runs while its
  // stores fit (at most 128 bytes a block) and 32 input bytes follow it.
  if (srcLen >= 288 && size >= 512) {
    // The loops over the four blocks are unrolled, so that the blocks stay in registers.
    __m512i x[4], next[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) x[k] = _mm512_loadu_si512(src + 64 * k);
    for (;;) {
      __m512i letter[4];
      uint64_t escaped[4];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) escaped[k] = EscapedBits64(table, x[k], 64, &letter[k]);
      const bool moreInput = uint64_t(i) + 256 + 288 <= srcLen;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        next[k] = moreInput ? _mm512_loadu_si512(src + i + 256 + 64 * k) : x[k];
      }
      i += 256;
      if ((escaped[0] | escaped[1] | escaped[2] | escaped[3]) == 0) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) _mm512_storeu_si512(dst + out + 64 * k, x[k]);
        out += 256;
      } else {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
          ExpandBlock64(table, x[k], letter[k], escaped[k], 64, &first, &n0, &second, &n1);
          _mm512_storeu_si512(dst + out, first);
          _mm512_storeu_si512(dst + out + n0, second);
          out += n0 + n1;
        }
      }
      if (!moreInput || out + 512 > size) break;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) x[k] = next[k];
    }
  }
  if (uint64_t(i) + 128 <= srcLen && out + 128 <= size) {
    __m512i x = _mm512_loadu_si512(src + i);
    __m512i next = _mm512_loadu_si512(src + i + 64);
    for (;;) {
      EscapeBlock64(table, x, 64, &first, &n0, &second, &n1);
      i += 64;
      const bool more = uint64_t(i) + 96 <= srcLen && out + n0 + n1 + 128 <= size;
      x = next;
      if (uint64_t(i) + 128 <= srcLen) next = _mm512_loadu_si512(src + i + 64);
      _mm512_storeu_si512(dst + out, first);
      _mm512_storeu_si512(dst + out + n0, second);
      out += n0 + n1;
      if (!more) break;
    }
  }
  while (i < srcLen) {
    const uint32_t r = srcLen - i < 64 ? srcLen - i : 64;
    EscapeBlock64(table, _mm512_maskz_loadu_epi8(LowBits(r), src + i), r, &first, &n0, &second,
                  &n1);
    if (out + n0 + n1 + 1 > size) break;
    _mm512_mask_storeu_epi8(dst + out, LowBits(n0), first);
    _mm512_mask_storeu_epi8(dst + out + n0, LowBits(n1), second);
    out += n0 + n1;
    i += r;
  }
  *outPos = out;
  return i;
}

// One block of up to 64 characters x (characters past the input are zero, and no backslash):
// the pairs' bytes taken from the unescape table in place of their letters, the backslashes
// that begin a pair squeezed out. Returns false when the block holds an invalid escape or a
// pair whose letter is past valid (a lone final backslash); *length is the bytes, what follows
// them in *bytes is zero.
VZ_VECTOR_INLINE(VZ_ISA_AVX512)
bool UnescapeBlock64(const __m512i (&table)[2], __m512i x, uint32_t count, uint64_t& carry,
                     __m512i* bytes, uint32_t* length) {
  const uint64_t backslash = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\\'));
  // The places for either carry, each found without waiting for the block before; only the
  // choice between them waits.
  uint64_t carryIfNone = 0, carryIfOne = 1;
  const uint64_t lettersIfNone = LetterPlaces(backslash, carryIfNone);
  const uint64_t lettersIfOne = LetterPlaces(backslash, carryIfOne);
  const uint64_t letters = carry ? lettersIfOne : lettersIfNone;
  carry = carry ? carryIfOne : carryIfNone;
  const uint64_t starts = backslash & ~letters;
  // The table gives 0xFF for a character that is no escape letter and a byte below 0x80 for
  // one; a character of 0x80 or more is none either. One sign bit tells both.
  const __m512i byte = _mm512_permutex2var_epi8(table[0], x, table[1]);
  if (_mm512_mask_test_epi8_mask(letters, _mm512_or_si512(byte, x),
                                 _mm512_set1_epi8(static_cast<char>(0x80))) != 0) {
    return false;
  }
  *bytes = _mm512_maskz_compress_epi8(~starts, _mm512_mask_mov_epi8(x, letters, byte));
  *length = count - CountBits(starts);
  return true;
}

// Decodes 64 characters at a time, without a branch on where the pairs are. Blocks followed by
// at least 64 more characters are stored by one whole store of 64: what it writes past the
// block's bytes (at most 32, all zero) the bytes of those characters overwrite. The rest is
// stored exactly, while it fits. A block is checked before it is stored; at a block with an
// invalid escape, a lone final backslash or too little room the loop stops and *inPos and
// *outPos are at its start (at the backslash of a pair that spans blocks), where the portable
// form takes over and finds the refusal again. *storedEnd is where the furthest whole store
// ended.
VZ_VECTOR_FUNCTION(VZ_ISA_AVX512)
void DecodeBlocksAvx512(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize,
                        int32_t* inPos, int32_t* outPos, int32_t* storedEnd) {
  const EscapeVectorForm& v = g_EscapeVector;
  const __m512i table[2] = {_mm512_loadu_si512(v.unescape), _mm512_loadu_si512(v.unescape + 64)};
  int32_t in = 0;
  int32_t out = 0;
  int32_t stored = 0;
  uint64_t carry = 0;
  bool stopped = false;
  __m512i bytes;
  uint32_t n;
  // Loaded two blocks ahead of the stores, as in the encoder.
  if (srcLen >= 128 && dstSize >= 64) {
    __m512i x = _mm512_loadu_si512(src);
    __m512i next = _mm512_loadu_si512(src + 64);
    while (int64_t(in) + 128 <= srcLen && int64_t(out) + 64 <= dstSize) {
      const uint64_t carryIn = carry;
      if (!UnescapeBlock64(table, x, 64, carry, &bytes, &n)) {
        carry = carryIn;
        stopped = true;
        break;
      }
      x = next;
      if (int64_t(in) + 192 <= srcLen) next = _mm512_loadu_si512(src + in + 128);
      _mm512_storeu_si512(dst + out, bytes);
      stored = out + 64;
      in += 64;
      out += static_cast<int32_t>(n);
    }
  }
  while (!stopped && in < srcLen) {
    const uint32_t r = static_cast<uint32_t>(srcLen - in < 64 ? srcLen - in : 64);
    const uint64_t carryIn = carry;
    if (!UnescapeBlock64(table, _mm512_maskz_loadu_epi8(LowBits(r), src + in), r, carry, &bytes,
                         &n) ||
        int64_t(out) + n > dstSize) {
      carry = carryIn;
      break;
    }
    _mm512_mask_storeu_epi8(dst + out, LowBits(n), bytes);
    in += static_cast<int32_t>(r);
    out += static_cast<int32_t>(n);
  }
  *inPos = in - static_cast<int32_t>(carry);
  *outPos = out;
  *storedEnd = stored;
}

#endif

}  // namespace

int InitEscapeTables() {
  for (int b = 0; b < 256; ++b) {
    g_EscapeTable[b] = 0xFF;
    g_UnescapeTable[b] = 0xFF;
  }
  for (int b = 0; b < 16; ++b) g_EscapeTable[b] = static_cast<unsigned char>(kLowLetters[b]);
  for (int k = 0; k < 2; ++k)
    g_EscapeTable[kEscapedMarks[k]] = static_cast<unsigned char>(kMarkLetters[k]);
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
  // Short values, the most common ones, go straight to the portable form; the AVX-512 form
  // stores a short rest exactly and takes them from 16 bytes on.
  const int level = g_EscapeVector.level;
  if (srcLen >= 16 && level >= kVectorAvx512) {
    i = EncodeBlocksAvx512(src, srcLen, dst, dstSize, &out);
  } else if (srcLen >= 16 && level >= kVectorAvx2 && g_EscapeVector.avx2Encode) {
    i = EncodeBlocksAvx2(src, srcLen, dst, dstSize, &out);
  } else if (srcLen >= 24 && level >= kVectorSsse3) {
    i = EncodeBlocksSsse3(src, srcLen, dst, dstSize, &out);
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
  // The AVX-512 and AVX2 forms do not branch on where the pairs are and take texts from 16
  // characters on; the SSSE3 form takes longer ones. A block any of them refuses is decoded again
  // by the portable form below, which then refuses at the same pair.
  const EscapeVectorForm& v = g_EscapeVector;
  if (srcLen >= 16 && v.level >= kVectorAvx512) {
    DecodeBlocksAvx512(src, srcLen, dst, dstSize, &in, &out, &stored);
  } else if (srcLen >= 16 && v.level >= kVectorAvx2 && v.avx2Decode) {
    DecodeBlocksAvx2(src, srcLen, dst, dstSize, &in, &out, &stored);
  } else if (srcLen >= 81 && v.level >= kVectorSsse3) {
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
