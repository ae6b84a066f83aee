// The field lists of structure records (tagQDSTRUCT_INFO::pwFieldID), as the dictionary and the
// field mapper allocate them. Each list has a link in front of its numbers that chains every
// list of one owner, and the owner keeps the chain's first link in an aligned member of its own.
//
// The reason is a client that keeps its dictionary to the end of the process: the structure
// records are byte-packed, so the list pointers in them lie unaligned, where leak checkers
// (LeakSanitizer, valgrind) do not look, and a live dictionary's lists would be reported as
// leaked. Through the chain every list is reachable from an aligned pointer. The records and the
// image keep their layout; a list pointer still points at the list's first number. Internal to
// the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace vz {

struct FieldListLink {
  FieldListLink* prev;
  FieldListLink* next;
};

// Room for count numbers, linked first into chain (the owner's first link, null when it has no
// list); null when memory cannot be had.
inline uint16_t* NewFieldList(void*& chain, size_t count) {
  if (count > (SIZE_MAX - sizeof(FieldListLink)) / sizeof(uint16_t)) return nullptr;
  void* block = ::operator new(sizeof(FieldListLink) + count * sizeof(uint16_t), std::nothrow);
  if (block == nullptr) return nullptr;
  FieldListLink* link = static_cast<FieldListLink*>(block);
  link->prev = nullptr;
  link->next = static_cast<FieldListLink*>(chain);
  if (link->next) link->next->prev = link;
  chain = link;
  return static_cast<uint16_t*>(static_cast<void*>(link + 1));
}

// Unlinks and releases a list that NewFieldList gave with the same chain; null does nothing.
inline void DeleteFieldList(void*& chain, uint16_t* list) {
  if (list == nullptr) return;
  FieldListLink* link = static_cast<FieldListLink*>(static_cast<void*>(list)) - 1;
  if (link->prev)
    link->prev->next = link->next;
  else
    chain = link->next;
  if (link->next) link->next->prev = link->prev;
  ::operator delete(link);
}

}  // namespace vz
