// What every fuzz target shares: a check that stops the run with a message (so that libFuzzer
// records the input as a finding), and exact-size copies of the input, so that AddressSanitizer
// catches a read one byte past what a reader was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define VZ_FUZZ_CHECK(cond)                                                         \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// A heap block of exactly n bytes (a zero-size block for n == 0, which no access may touch).
class ExactBytes {
 public:
  explicit ExactBytes(size_t n) : m_p(new unsigned char[n]), m_n(n) {}
  ExactBytes(const void* data, size_t n) : ExactBytes(n) {
    if (n) std::memcpy(m_p, data, n);
  }
  ~ExactBytes() { delete[] m_p; }
  ExactBytes(const ExactBytes&) = delete;
  ExactBytes& operator=(const ExactBytes&) = delete;

  unsigned char* data() { return m_p; }
  char* chars() { return reinterpret_cast<char*>(m_p); }
  size_t size() const { return m_n; }

 private:
  unsigned char* m_p;
  size_t m_n;
};

// True when [a, a + n) and [b, b + n) hold the same bytes.
inline bool SameBytes(const void* a, const void* b, size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}
