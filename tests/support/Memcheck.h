// Tells valgrind memcheck which bytes of a caller's buffer count as never written, so that a run
// of the suite under memcheck reports any decision the library takes on them. Outside valgrind,
// and where its header is missing, these do nothing.
#pragma once

#include <cstddef>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VZ_TEST_MEMCHECK 1
#endif
#endif

namespace vz_test {

// The bytes keep their values; memcheck takes them as uninitialised.
inline void MarkUnwritten(const void* p, size_t n) {
#ifdef VZ_TEST_MEMCHECK
  (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
  (void)p, (void)n;
#endif
}

// The bytes count as written again, for the test's own comparisons.
inline void MarkWritten(const void* p, size_t n) {
#ifdef VZ_TEST_MEMCHECK
  (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
  (void)p, (void)n;
#endif
}

}  // namespace vz_test
