#include "codec/Escape.h"

unsigned char g_EscapeTable[256];
unsigned char g_UnescapeTable[256];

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
  return 1;
}

int EscapeEncode(const unsigned char* src, uint32_t srcLen, char* dst, int32_t dstSize) {
  // Sizes are compared in 64 bits so that a huge srcLen cannot wrap the output position.
  int64_t out = 0;
  const int64_t size = dstSize;
  for (uint32_t i = 0; i < srcLen; ++i) {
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

int EscapeDecode(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize) {
  if (srcLen <= 0) return 0;
  int32_t in = 0;
  int32_t out = 0;
  while (in < srcLen) {
    if (out + 1 > dstSize) return -1;
    const unsigned char c = static_cast<unsigned char>(src[in]);
    if (c != '\\') {
      dst[out++] = c;
      ++in;
      continue;
    }
    if (in + 1 == srcLen) return -1;
    const unsigned char b = g_UnescapeTable[static_cast<unsigned char>(src[in + 1])];
    if (b == 0xFF) return -1;
    dst[out++] = b;
    in += 2;
  }
  return out;
}
