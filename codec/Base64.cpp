#include "codec/Base64.h"

unsigned char g_Base64DecodeTable[256];

namespace {
const char kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kNotInAlphabet = 64;
}  // namespace

int InitBase64Table() {
  for (int c = 0; c < 256; ++c) g_Base64DecodeTable[c] = kNotInAlphabet;
  for (int k = 0; k < 64; ++k) {
    g_Base64DecodeTable[static_cast<unsigned char>(kAlphabet[k])] = static_cast<unsigned char>(k);
  }
  return 1;
}

int Base64Encode(const unsigned char* src, uint32_t srcLen, char* dst, int32_t dstSize) {
  // Positions in 64 bits: a srcLen near 2^32 cannot wrap them.
  const int64_t size = dstSize;
  int64_t out = 0;
  for (uint64_t i = 0; i < srcLen; i += 3) {
    if (out + 4 > size) return -1;
    const unsigned g0 = src[i];
    const unsigned g1 = i + 1 < srcLen ? src[i + 1] : 0;
    const unsigned g2 = i + 2 < srcLen ? src[i + 2] : 0;
    dst[out] = kAlphabet[g0 >> 2];
    dst[out + 1] = kAlphabet[((g0 & 3) << 4) | (g1 >> 4)];
    dst[out + 2] = kAlphabet[((g1 & 15) << 2) | (g2 >> 6)];
    dst[out + 3] = kAlphabet[g2 & 63];
    out += 4;
  }
  if (srcLen % 3 == 2) dst[out - 1] = '=';
  if (srcLen % 3 == 1) dst[out - 1] = dst[out - 2] = '=';
  if (out >= size) return -1;
  dst[out] = '\0';
  return static_cast<int>(out);
}

int Base64Decode(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize) {
  if (srcLen <= 0) return 0;
  if (srcLen % 4 != 0) return -1;
  int64_t out = 0;
  for (int32_t in = 0; in < srcLen; in += 4) {
    unsigned s[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char c = static_cast<unsigned char>(src[in + k]);
      if (c == '=') {
        // Only the last place, or the last two places, of a group may hold the pad.
        if (k < 2) return -1;
        s[k] = 0;
        ++pads;
        continue;
      }
      if (pads) return -1;  // "=" followed by an alphabet character
      s[k] = g_Base64DecodeTable[c];
      if (s[k] == kNotInAlphabet) return -1;
    }
    const int bytes = 3 - pads;
    if (out + bytes > dstSize) return -1;
    const unsigned char b[3] = {static_cast<unsigned char>((s[0] << 2) | (s[1] >> 4)),
                                static_cast<unsigned char>((s[1] << 4) | (s[2] >> 2)),
                                static_cast<unsigned char>((s[2] << 6) | s[3])};
    for (int k = 0; k < bytes; ++k) dst[out++] = b[k];
  }
  return static_cast<int>(out);
}
