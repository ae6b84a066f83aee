// Calls of malloc in this process, counted by the bench program's own malloc (Heap.cpp), which
// passes every call on to the C library. The library allocates with malloc and new, and new
// ends in malloc, so the count covers both.
#pragma once

#include <cstdint>

namespace bench {
uint64_t HeapCalls();
}  // namespace bench
