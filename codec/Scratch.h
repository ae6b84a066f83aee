// Scratch space for one value: a small buffer inside the object, so on the caller's stack, and
// the heap above it. Item values reach 64 KiB and their coded forms are larger still, while
// thread stacks are small; every operation that needs room sized from a value takes it here
// instead of declaring a stack array of that size. Internal to the library.
//
// Allocation failure is a result, never an exception: Reserve returns null and the caller
// reports its own refusal. The room of a Scratch belongs to it alone: it is not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vz {

class Scratch {
 public:
  // Requests up to this size are served from the inline buffer, without the heap: the coded
  // forms of item values of up to about 3 KiB (an enciphered block of n + 2 bytes rounded up
  // to 8, its Base64 text 4/3 of that) and the escaped text of values of up to 4 KiB. An item
  // write holds two or three of these, a return header four: 8 to 16 KiB of stack.
  static constexpr size_t kInlineSize = 4096;
  // Larger requests are refused outright: no value, escaped or coded, comes near it, and a
  // size computed from a corrupt length must not reach the allocator.
  static constexpr size_t kMaxSize = 0x7FFFFFFF;

  Scratch() = default;
  ~Scratch() { std::free(m_pbyHeap); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Returns room for at least size bytes, or null when size exceeds kMaxSize or the heap
  // refuses. The room stays valid until the next Reserve or the end of the Scratch; what an
  // earlier Reserve left in it is not kept.
  unsigned char* Reserve(size_t size) {
    if (size > kMaxSize) return nullptr;
    if (size <= kInlineSize) return m_byInline;
    if (size <= m_nHeapSize) return m_pbyHeap;
    std::free(m_pbyHeap);
    m_nHeapSize = 0;
    m_pbyHeap = static_cast<unsigned char*>(std::malloc(size));
    if (!m_pbyHeap) return nullptr;
    m_nHeapSize = size;
    return m_pbyHeap;
  }

  // As Reserve, with the first size bytes set to zero.
  unsigned char* ReserveZeroed(size_t size) {
    unsigned char* p = Reserve(size);
    if (p && size) std::memset(p, 0, size);
    return p;
  }

  // The text forms of the two above.
  char* ReserveText(size_t size) { return reinterpret_cast<char*>(Reserve(size)); }
  char* ReserveTextZeroed(size_t size) { return reinterpret_cast<char*>(ReserveZeroed(size)); }

 private:
  unsigned char m_byInline[kInlineSize];
  unsigned char* m_pbyHeap = nullptr;
  size_t m_nHeapSize = 0;
};

}  // namespace vz
