// Decimal reading, the one rule for every text read as a number (dictionary files, mapper
// files, message items): leading blanks are skipped, an optional sign is taken, then decimal
// digits up to the first other byte; a text without digits reads as 0. The result is the value
// modulo 2^64; callers cut it to the width of their destination with a plain conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vz {

// Reads from a zero-terminated text. A null text reads as 0.
int64_t ParseDecimal(const char* text);

// How far ParseDecimal reads into text: the bytes it takes (blanks, sign, digits) and whether
// any of them is a digit. A caller that warns about a number written wrong ("3OO", read as 3)
// looks at what follows. A null text is reached to 0 bytes without digits.
struct DecimalReach {
  size_t length;
  bool digits;
};
DecimalReach ReachOfDecimal(const char* text);

// Reads at most len bytes of p (stops earlier at a zero byte); never looks past len.
int64_t ParseDecimalN(const char* p, size_t len);

// Decimal writing of the numbers that messages carry: the text printf gives for "%d" and "%u"
// (a minus sign for a negative value, no leading zeros, "0" for zero), zero-terminated, in a
// buffer of at least kDecimalTextSize bytes. Returns the characters written; nothing is written
// past their terminator, so a caller may format straight into a text it is extending.
constexpr size_t kDecimalTextSize = 12;
int FormatDecimal(int32_t value, char* out);
int FormatDecimalUnsigned(uint32_t value, char* out);

// The same, compiled into the writers of message items. The digit count comes first, from the
// highest set bit and one comparison, so that the digits are written once, two at a time from
// the end, with no reversal.
extern const char kDecimalPairs[200];  // "00", "01", ..., "99"
extern const uint32_t kPowersOfTen[10];

inline int DecimalDigits(uint32_t value) {
  // 0 counts as 1, which has the same one digit (and no power of ten above 1 is odd).
  const uint32_t v = value | 1u;
#if defined(__GNUC__)
  const uint32_t bits = 32u - static_cast<uint32_t>(__builtin_clz(v));
#else
  uint32_t bits = 1;
  while (bits < 32 && (v >> bits) != 0) ++bits;
#endif
  // bits * 1233 / 4096 is floor(log10(2^bits)): the count of the smallest number of that many
  // bits, or one less than the count of v.
  const uint32_t low = (bits * 1233u) >> 12;
  return static_cast<int>(low) + 1 - (v < kPowersOfTen[low] ? 1 : 0);
}

// The DecimalDigits(value) digits of value, written so that the last one stands just before end;
// nothing at or after end is written. A caller that knows the count may close what follows the
// digits first, and then keeps nothing across their loop.
inline void PutDecimalDigitsBefore(uint32_t value, char* end) {
  char* p = end;
  while (value >= 100) {
    const uint32_t rest = value / 100;
    const uint32_t pair = value - rest * 100;
    p -= 2;
    std::memcpy(p, kDecimalPairs + 2 * pair, 2);
    value = rest;
  }
  if (value >= 10) {
    std::memcpy(p - 2, kDecimalPairs + 2 * value, 2);
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
}

inline int FormatDecimalUnsignedInline(uint32_t value, char* out) {
  const int n = DecimalDigits(value);
  out[n] = '\0';
  PutDecimalDigitsBefore(value, out + n);
  return n;
}

// A byte's digits (a flag value): at most three, so neither the count nor a division is needed.
inline int FormatDecimalByteInline(uint8_t value, char* out) {
  const uint32_t v = value;
  if (v < 10) {
    out[0] = static_cast<char>('0' + v);
    out[1] = '\0';
    return 1;
  }
  if (v < 100) {
    std::memcpy(out, kDecimalPairs + 2 * v, 2);
    out[2] = '\0';
    return 2;
  }
  const uint32_t hundreds = v >= 200 ? 2u : 1u;
  out[0] = static_cast<char>('0' + hundreds);
  std::memcpy(out + 1, kDecimalPairs + 2 * (v - 100 * hundreds), 2);
  out[3] = '\0';
  return 3;
}

inline int FormatDecimalInline(int32_t value, char* out) {
  if (value >= 0) return FormatDecimalUnsignedInline(static_cast<uint32_t>(value), out);
  out[0] = '-';
  // The magnitude in unsigned arithmetic: -INT32_MIN does not fit an int32_t.
  return 1 + FormatDecimalUnsignedInline(0u - static_cast<uint32_t>(value), out + 1);
}

}  // namespace vz
