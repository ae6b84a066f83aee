// Decimal reading, the one rule for every text read as a number (dictionary files, mapper
// files, message items): leading blanks are skipped, an optional sign is taken, then decimal
// digits up to the first other byte; a text without digits reads as 0. The result is the value
// modulo 2^64; callers cut it to the width of their destination with a plain conversion.
#pragma once

#include <cstddef>
#include <cstdint>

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
// buffer of at least kDecimalTextSize bytes. Returns the characters written.
constexpr size_t kDecimalTextSize = 12;
int FormatDecimal(int32_t value, char* out);
int FormatDecimalUnsigned(uint32_t value, char* out);

}  // namespace vz
