/*
 * Turns text bytes into shifted decimal digits and back, three characters a byte, with both
 * directions using the same offsets so that one undoes the other: 'A' is 65, digits 0, 6, 5, which
 * shift to "790".
 */
#include "common/DigitCode.h"

namespace vz {

char* DigitCodeConvert(const char* text, char* out, uint16_t size) {
  if (out == nullptr || size == 0) return out;
  out[0] = '\0';
  if (text == nullptr || size <= 1) return out;
  const uint32_t limit = uint32_t(size) - 1;
  uint32_t written = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
       *p != 0 && written < limit; ++p) {
    const unsigned char digit[3] = {static_cast<unsigned char>(*p / 100),
                                    static_cast<unsigned char>(*p / 10 % 10),
                                    static_cast<unsigned char>(*p % 10)};
    for (int k = 0; k < 3 && written < limit; ++k)
      out[written++] = static_cast<char>('0' + (digit[k] + kDigitCodeOffsets[k]) % 10);
  }
  out[written] = '\0';
  return out;
}

char* DigitCodeUnconvert(const char* digits, char* out, uint16_t size) {
  if (out == nullptr || size == 0) return out;
  out[0] = '\0';
  if (digits == nullptr || size <= 1) return out;
  const uint32_t limit = uint32_t(size) - 1;
  uint32_t written = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(digits);
  // The tests run left to right and stop at the first zero, so a cut group is dropped without
  // reading past the terminator.
  while (written < limit && p[0] != 0 && p[1] != 0 && p[2] != 0) {
    int value = 0;
    for (int k = 0; k < 3; ++k) {
      int d = int(p[k]) - '0';
      d = d >= kDigitCodeOffsets[k] ? d - kDigitCodeOffsets[k] : d + 10 - kDigitCodeOffsets[k];
      value = value * 10 + d;
    }
    // A character below '0' can make value negative, and "000" gives 375; the double modulo brings
    // both into 0 to 255, here 119.
    out[written++] = static_cast<char>(static_cast<unsigned char>((value % 256 + 256) % 256));
    p += 3;
  }
  out[written] = '\0';
  return out;
}

}  // namespace vz
