#include "codec/Decimal.h"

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
