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
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

int64_t ParseDecimal(const char* text) {
  return ParseDecimalN(text, SIZE_MAX);
}

DecimalReach ReachOfDecimal(const char* text) {
  DecimalReach r = {0, false};
  if (!text) return r;
  while (text[r.length] != '\0' && IsBlank(text[r.length])) ++r.length;
  if (text[r.length] == '+' || text[r.length] == '-') ++r.length;
  for (; text[r.length] >= '0' && text[r.length] <= '9'; ++r.length) r.digits = true;
  return r;
}

int FormatDecimalUnsigned(uint32_t value, char* out) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

int FormatDecimal(int32_t value, char* out) {
  if (value >= 0) return FormatDecimalUnsigned(static_cast<uint32_t>(value), out);
  out[0] = '-';
  // The magnitude in unsigned arithmetic: -INT32_MIN does not fit an int32_t.
  return 1 + FormatDecimalUnsigned(0u - static_cast<uint32_t>(value), out + 1);
}

}  // namespace vz
