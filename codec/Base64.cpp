#include "codec/Base64.h"

#include "codec/VectorLevel.h"

#if VZ_X86_VECTOR
#include <immintrin.h>
#endif

namespace vz {

unsigned char g_Base64DecodeTable[256];

namespace {

const char kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kNotInAlphabet = 64;

// The vector level found at load; kVectorNone until then and in the portable build.
int g_Base64Vector = kVectorNone;

// Encodes the whole groups of three bytes; the caller has checked the room.
void EncodeGroups(const unsigned char* src, uint64_t groups, char* dst) {
  for (uint64_t g = 0; g < groups; ++g, src += 3, dst += 4) {
    const uint32_t v = uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
    dst[0] = kAlphabet[v >> 18];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = kAlphabet[(v >> 6) & 63];
    dst[3] = kAlphabet[v & 63];
  }
}

// Decodes one group of four characters into dst, which has room bytes. Returns the bytes
// written, or -1 (nothing written) for a malformed group or one that does not fit.
int DecodeGroup(const char* src, unsigned char* dst, int64_t room) {
  const unsigned s0 = g_Base64DecodeTable[static_cast<unsigned char>(src[0])];
  const unsigned s1 = g_Base64DecodeTable[static_cast<unsigned char>(src[1])];
  const unsigned s2 = g_Base64DecodeTable[static_cast<unsigned char>(src[2])];
  const unsigned s3 = g_Base64DecodeTable[static_cast<unsigned char>(src[3])];
  int bytes = 3;
  if ((s0 | s1 | s2 | s3) & kNotInAlphabet) {
    // Only the last place, or the last two places, may hold the pad; anything else outside
    // the alphabet refuses the group.
    if ((s0 | s1) & kNotInAlphabet) return -1;
    if (src[3] != '=') return -1;
    if (s2 & kNotInAlphabet) {
      if (src[2] != '=') return -1;
      bytes = 1;
    } else {
      bytes = 2;
    }
  }
  if (bytes > room) return -1;
  dst[0] = static_cast<unsigned char>((s0 << 2) | (s1 >> 4));
  if (bytes > 1) dst[1] = static_cast<unsigned char>((s1 << 4) | ((s2 & 63) >> 2));
  if (bytes > 2) dst[2] = static_cast<unsigned char>((s2 << 6) | s3);
  return bytes;
}

#if VZ_X86_VECTOR
// The vector forms follow the well-known SSSE3 method: spread three bytes over four 6-bit
// lanes with one shuffle and two multiplies, then turn values into characters by adding an
// offset chosen per range of values; decoding checks every character against the alphabet by
// its two nibbles before it trusts any of them.

// Encodes whole 12-byte blocks while 16 source bytes can be loaded; returns the bytes used (a
// multiple of 12). dst has room for all of it.
VZ_VECTOR_FUNCTION("ssse3")
uint64_t EncodeBlocksSsse3(const unsigned char* src, uint64_t srcLen, char* dst) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i offsets =
      _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  uint64_t used = 0;
  for (; used + 16 <= srcLen; used += 12, dst += 16) {
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + used));
    in = _mm_shuffle_epi8(in, spread);
    const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00));
    const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
    const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003F03F0));
    const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(t1, t3);
    // 0-25 -> range 0, 26-51 -> 1, 52-61 -> 2-11, 62 -> 12, 63 -> 13.
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    range = _mm_sub_epi8(range, _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
    const __m128i text = _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), text);
  }
  return used;
}

// Decodes whole 16-character blocks of alphabet characters only (no pad), as long as they fit
// into room; stops at the first block that holds anything else. Returns the characters used.
VZ_VECTOR_FUNCTION("ssse3")
int64_t DecodeBlocksSsse3(const char* src, int64_t srcLen, unsigned char* dst, int64_t room) {
  const __m128i lutLo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                      0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i lutHi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                      0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i mask2F = _mm_set1_epi8(0x2F);
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int64_t used = 0;
  for (; used + 16 <= srcLen && room >= 12; used += 16, dst += 12, room -= 12) {
    __m128i str = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + used));
    const __m128i hiNibbles = _mm_and_si128(_mm_srli_epi32(str, 4), mask2F);
    const __m128i loNibbles = _mm_and_si128(str, mask2F);
    const __m128i hi = _mm_shuffle_epi8(lutHi, hiNibbles);
    const __m128i lo = _mm_shuffle_epi8(lutLo, loNibbles);
    if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128()))) break;
    const __m128i eq2F = _mm_cmpeq_epi8(str, mask2F);
    const __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(eq2F, hiNibbles));
    str = _mm_add_epi8(str, roll);
    const __m128i pairs = _mm_maddubs_epi16(str, _mm_set1_epi32(0x01400140));
    const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(words, pack);
    // Exactly 12 bytes: nothing past the decoded value is touched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), bytes);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    dst[8] = static_cast<unsigned char>(last);
    dst[9] = static_cast<unsigned char>(last >> 8);
    dst[10] = static_cast<unsigned char>(last >> 16);
    dst[11] = static_cast<unsigned char>(last >> 24);
  }
  return used;
}
#endif

}  // namespace

int InitBase64Table() {
  for (int c = 0; c < 256; ++c) g_Base64DecodeTable[c] = kNotInAlphabet;
  for (int k = 0; k < 64; ++k) {
    g_Base64DecodeTable[static_cast<unsigned char>(kAlphabet[k])] = static_cast<unsigned char>(k);
  }
  g_Base64Vector = DetectVectorLevel();
  return 1;
}

void SetBase64VectorLevel(int level) {
  g_Base64Vector = level;
}

int GetBase64VectorLevel() {
  return g_Base64Vector;
}

int Base64Encode(const unsigned char* src, uint32_t srcLen, char* dst, int32_t dstSize) {
  // The whole text and its terminator are checked before anything is written; sizes in 64
  // bits, so a srcLen near 2^32 cannot wrap them.
  const uint64_t groups = srcLen / 3;
  const uint32_t rest = srcLen % 3;
  const int64_t textLen = int64_t(4) * (groups + (rest != 0));
  if (textLen + 1 > dstSize) return -1;
  uint64_t done = 0;
#if VZ_X86_VECTOR
  if (g_Base64Vector >= kVectorSsse3) done = EncodeBlocksSsse3(src, srcLen, dst);
#endif
  EncodeGroups(src + done, groups - done / 3, dst + done / 3 * 4);
  char* end = dst + groups * 4;
  if (rest) {
    const unsigned g0 = src[groups * 3];
    const unsigned g1 = rest == 2 ? src[groups * 3 + 1] : 0;
    end[0] = kAlphabet[g0 >> 2];
    end[1] = kAlphabet[((g0 & 3) << 4) | (g1 >> 4)];
    end[2] = rest == 2 ? kAlphabet[(g1 & 15) << 2] : '=';
    end[3] = '=';
    end += 4;
  }
  *end = '\0';
  return static_cast<int>(textLen);
}

int Base64Decode(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize) {
  if (srcLen <= 0) return 0;
  if (srcLen % 4 != 0) return -1;
  int64_t in = 0;
  int64_t out = 0;
  while (in < srcLen) {
#if VZ_X86_VECTOR
    if (g_Base64Vector >= kVectorSsse3) {
      const int64_t used = DecodeBlocksSsse3(src + in, srcLen - in, dst + out, dstSize - out);
      in += used;
      out += used / 4 * 3;
      if (in == srcLen) break;
    }
#endif
    const int bytes = DecodeGroup(src + in, dst + out, dstSize - out);
    if (bytes < 0) return -1;
    in += 4;
    out += bytes;
  }
  return static_cast<int>(out);
}

}  // namespace vz
