// The allocation seam (FailingAlloc.h). operator new and delete are replaced for the whole
// program; malloc, calloc, realloc and free reach here through the linker's --wrap, so only the
// objects linked into the program (the library's, the tests') go through the count, while the C
// and C++ runtimes keep their own. Under the sanitizers the real functions are theirs, so leaks
// and overruns are still seen.
#include "tests/support/FailingAlloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void __real_free(void* p);
}

namespace {

std::atomic<uint64_t> g_failAt{0};  // 0: nothing chosen
std::atomic<uint64_t> g_seen{0};
std::atomic<bool> g_hit{false};
std::atomic<int64_t> g_live{0};
// Only the thread that armed the seam sees the refusal: the test's (or the fuzzer's) other
// threads allocate on as usual.
thread_local bool t_armed = false;

// True when this allocation is the chosen one.
bool Refuse() {
  if (!t_armed || g_failAt.load(std::memory_order_relaxed) == 0) return false;
  const uint64_t n = g_seen.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n != g_failAt.load(std::memory_order_relaxed)) return false;
  g_hit.store(true, std::memory_order_relaxed);
  return true;
}

void* Take(size_t size) {
  if (Refuse()) return nullptr;
  void* p = __real_malloc(size ? size : 1);
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Give(void* p) {
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  __real_free(p);
}

void* TakeAligned(size_t size, size_t align) {
  if (Refuse()) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size ? size : 1) != 0)
    return nullptr;
  g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void GiveAligned(void* p) {
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  __real_free(p);
}

}  // namespace

namespace vz_test {

void FailingAlloc::FailNth(uint64_t n) {
  g_seen.store(0, std::memory_order_relaxed);
  g_hit.store(false, std::memory_order_relaxed);
  g_failAt.store(n, std::memory_order_relaxed);
  t_armed = n != 0;
}

bool FailingAlloc::Disarm() {
  t_armed = false;
  g_failAt.store(0, std::memory_order_relaxed);
  return g_hit.load(std::memory_order_relaxed);
}

uint64_t FailingAlloc::Seen() {
  return g_seen.load(std::memory_order_relaxed);
}

int64_t FailingAlloc::Live() {
  return g_live.load(std::memory_order_relaxed);
}

}  // namespace vz_test

extern "C" {

void* __wrap_malloc(size_t size) {
  return Take(size);
}

void* __wrap_calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  if (Refuse()) return nullptr;
  void* p = __real_calloc(count ? count : 1, size ? size : 1);
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* __wrap_realloc(void* p, size_t size) {
  if (!p) return Take(size);
  if (Refuse()) return nullptr;
  return __real_realloc(p, size ? size : 1);
}

void __wrap_free(void* p) {
  Give(p);
}

}  // extern "C"

void* operator new(size_t size) {
  void* p = Take(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Take(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Take(size);
}
void operator delete(void* p) noexcept {
  Give(p);
}
void operator delete[](void* p) noexcept {
  Give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Give(p);
}
void operator delete(void* p, size_t) noexcept {
  Give(p);
}
void operator delete[](void* p, size_t) noexcept {
  Give(p);
}

void* operator new(size_t size, std::align_val_t align) {
  void* p = TakeAligned(size, static_cast<size_t>(align));
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size, std::align_val_t align) {
  return operator new(size, align);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return TakeAligned(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return TakeAligned(size, static_cast<size_t>(align));
}
void operator delete(void* p, std::align_val_t) noexcept {
  GiveAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  GiveAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  GiveAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  GiveAligned(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  GiveAligned(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  GiveAligned(p);
}
