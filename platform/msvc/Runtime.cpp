// The static part of Microsoft's C++ runtime that a program or DLL built with Microsoft's
// compiler links into itself, written for the MSVC-ABI build (cmake/msvc-i686.cmake), which has
// no such library to link: the allocation operators, std::nothrow, the exception classes'
// members that the headers leave out of line, the type_info vtable that every type descriptor
// names, _fltused, snprintf and vsnprintf over the UCRT's one formatter, and the processor
// model of __builtin_cpu_supports. Linked into the DLL and into each test program of that
// build, never into a client of another build. What ucrtbase.dll exports (malloc, the C++
// exception frames, dynamic_cast) is imported from it instead.
#include <cpuid.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {

// Marks an image that uses floating point; the linker wants it defined once.
int _fltused = 0x9875;

// The UCRT's formatter behind every printf form. The options ask for C99 snprintf: the length
// that the whole text needs is returned even when it is cut, and a cut text is still ended by
// a zero byte.
int __cdecl __stdio_common_vsprintf(unsigned __int64 options, char* buffer, size_t count,
                                    const char* format, _locale_t locale, va_list args);

int __cdecl vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  const unsigned __int64 kStandardSnprintf = 2;  // _CRT_INTERNAL_PRINTF_STANDARD_SNPRINTF_BEHAVIOR
  const int n = __stdio_common_vsprintf(kStandardSnprintf, buffer, count, format, nullptr, args);
  return n < 0 ? -1 : n;
}

int __cdecl snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

// The processor model that __builtin_cpu_init fills and __builtin_cpu_supports reads, in the
// layout the compiler's code expects (that of compiler-rt and libgcc): the feature bits are
// word 3. Only the features below are filled; every other bit stays clear, and a clear bit
// only ever sends a caller to its portable form.
struct CpuModel {
  unsigned vendor;
  unsigned type;
  unsigned subtype;
  unsigned features[1];
};
CpuModel __cpu_model;

int __cpu_indicator_init(void) {
  enum : unsigned {
    kPopcnt = 2,
    kSse2 = 4,
    kSse3 = 5,
    kSsse3 = 6,
    kAvx = 9,
    kAvx2 = 10,
    kBmi = 16,
    kBmi2 = 17
  };
  unsigned a = 0, b = 0, c = 0, d = 0;
  unsigned features = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    if (d & (1u << 26)) features |= 1u << kSse2;
    if (c & (1u << 0)) features |= 1u << kSse3;
    if (c & (1u << 9)) features |= 1u << kSsse3;
    if (c & (1u << 23)) features |= 1u << kPopcnt;
    // AVX and AVX2 only where the system saves the YMM registers (XCR0 bits 1 and 2).
    bool ymmSaved = false;
    if ((c & (1u << 27)) && (c & (1u << 28))) {
      unsigned xcr0 = 0, xcr0High = 0;
      __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
      ymmSaved = (xcr0 & 6u) == 6u;
    }
    if (ymmSaved) features |= 1u << kAvx;
    if (__get_cpuid_max(0, nullptr) >= 7) {
      __cpuid_count(7, 0, a, b, c, d);
      if (ymmSaved && (b & (1u << 5))) features |= 1u << kAvx2;
      if (b & (1u << 3)) features |= 1u << kBmi;
      if (b & (1u << 8)) features |= 1u << kBmi2;
    }
  }
  __cpu_model.features[0] = features;
  return 0;
}

}  // extern "C"

// ---- the C++ part --------------------------------------------------------------------------

// The vtable of type_info, named by every type descriptor the compiler emits (for catch
// clauses, dynamic_cast and typeid). Its one slot, the deleting destructor, is never called:
// type descriptors are static data that nothing deletes. Defined under its decorated name, as
// the class itself is not declared here.
namespace {
void __fastcall TypeInfoDeletingDestructor(void*, void*, unsigned) {
  std::abort();
}
}  // namespace
extern "C" const void* const kTypeInfoVtable[1] __asm__("??_7type_info@@6B@") = {
    reinterpret_cast<const void*>(&TypeInfoDeletingDestructor)};

namespace std {

const nothrow_t nothrow{};

exception::~exception() noexcept {}
const char* exception::what() const noexcept {
  return "std::exception";
}
bad_alloc::bad_alloc() noexcept {}
bad_alloc::~bad_alloc() noexcept {}
const char* bad_alloc::what() const noexcept {
  return "std::bad_alloc";
}

}  // namespace std

// The allocation operators over the UCRT's heap (the process heap, which every module using
// ucrtbase.dll shares). The throwing forms throw std::bad_alloc, which the C interface turns
// into VZ_E_NOMEM; no new-handler is kept.
void* operator new(size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return ::operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
