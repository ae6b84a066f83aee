/*
 * Reads decimal text into 64-bit integers and writes 32-bit integers as text. Both parsers share
 * one loop, while ReachOfDecimal walks the same grammar on its own, so a change to the blanks,
 * signs or digits accepted must be made in both places. The writers forward to the header's inline
 * forms, which index the two tables defined here.
 */
#include "codec/Decimal.h"

namespace vz {

namespace {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int64_t ParseDecimalN(const char* p, size_t len) {
  if (!p) return 0;
  size_t i = 0;
  while (i < len && p[i] != '\0' && IsBlank(p[i])) ++i;
  bool negative = false;
  if (i < len && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  uint64_t value = 0;  // unsigned: an overlong number wraps instead of overflowing
  while (i < len && p[i] >= '0' && p[i] <= '9') {
    value = value * 10 + uint64_t(p[i] - '0');
    ++i;
  }
  // Negation modulo 2^64: for "-12x" the loop stops at x with 12, and 2^64 - 12 converts to -12.
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

int64_t ParseDecimal(const char* text) {
  // With SIZE_MAX as the bound, the zero byte is what ends the scan.
  return ParseDecimalN(text, SIZE_MAX);
}

DecimalReach ReachOfDecimal(const char* text) {
  DecimalReach r = {0, false};
  if (!text) return r;
  while (text[r.length] != '\0' && IsBlank(text[r.length])) ++r.length;
  // The sign counts even when no digit follows: "+" gives length 1 without digits, " -3OO" gives
  // length 3 with digits.
  if (text[r.length] == '+' || text[r.length] == '-') ++r.length;
  for (; text[r.length] >= '0' && text[r.length] <= '9'; ++r.length) r.digits = true;
  return r;
}

// The pair for n starts at offset 2 * n, so 47 is read from offset 94.
const char kDecimalPairs[200] = {
    '0', '0', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', '0', '6', '0', '7', '0', '8', '0',
    '9', '1', '0', '1', '1', '1', '2', '1', '3', '1', '4', '1', '5', '1', '6', '1', '7', '1', '8',
    '1', '9', '2', '0', '2', '1', '2', '2', '2', '3', '2', '4', '2', '5', '2', '6', '2', '7', '2',
    '8', '2', '9', '3', '0', '3', '1', '3', '2', '3', '3', '3', '4', '3', '5', '3', '6', '3', '7',
    '3', '8', '3', '9', '4', '0', '4', '1', '4', '2', '4', '3', '4', '4', '4', '5', '4', '6', '4',
    '7', '4', '8', '4', '9', '5', '0', '5', '1', '5', '2', '5', '3', '5', '4', '5', '5', '5', '6',
    '5', '7', '5', '8', '5', '9', '6', '0', '6', '1', '6', '2', '6', '3', '6', '4', '6', '5', '6',
    '6', '6', '7', '6', '8', '6', '9', '7', '0', '7', '1', '7', '2', '7', '3', '7', '4', '7', '5',
    '7', '6', '7', '7', '7', '8', '7', '9', '8', '0', '8', '1', '8', '2', '8', '3', '8', '4', '8',
    '5', '8', '6', '8', '7', '8', '8', '8', '9', '9', '0', '9', '1', '9', '2', '9', '3', '9', '4',
    '9', '5', '9', '6', '9', '7', '9', '8', '9', '9'};

// Ten entries suffice: DecimalDigits computes at most index 9, from 32 bits.
const uint32_t kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

int FormatDecimalUnsigned(uint32_t value, char* out) {
  return FormatDecimalUnsignedInline(value, out);
}

int FormatDecimal(int32_t value, char* out) {
  return FormatDecimalInline(value, out);
}

}  // namespace vz
