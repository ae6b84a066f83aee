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

// Reads at most len bytes of p (stops earlier at a zero byte); never looks past len.
int64_t ParseDecimalN(const char* p, size_t len);

// Decimal writing of the numbers that messages carry: the text printf gives for "%d" and "%u"
// (a minus sign for a negative value, no leading zeros, "0" for zero), zero-terminated, in a
// buffer of at least kDecimalTextSize bytes. Returns the characters written.
constexpr size_t kDecimalTextSize = 12;
int FormatDecimal(int32_t value, char* out);
int FormatDecimalUnsigned(uint32_t value, char* out);

}  // namespace vz
