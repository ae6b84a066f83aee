/*
 * Defines a malloc that bumps a relaxed atomic counter, then allocates through __libc_malloc;
 * HeapCalls reads that counter.
 */
#include "bench/Heap.h"

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(size_t size);

namespace {
std::atomic<uint64_t> g_calls{0};
}  // namespace

extern "C" void* malloc(size_t size) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

uint64_t bench::HeapCalls() {
  return g_calls.load(std::memory_order_relaxed);
}
