// One count of the changes of every dictionary of the process. Each change of a dictionary
// takes the next value as the dictionary's stamp (CQdDict::GetChangeCount); a message compares
// the count with the value it last saw, one load and one compare per operation, and only when
// something has changed somewhere looks at its own dictionary's stamp.
//
// The count is atomic because dictionaries change on one thread while messages bound to other,
// unchanged dictionaries read it on others; relaxed order is enough, since a message acts only
// on its own dictionary's stamp, which no other thread writes while the message uses it.
#pragma once

#include <atomic>
#include <cstdint>

namespace vz {

// Internal to the library; said so at the declaration as well, so that a position-independent
// build loads it directly instead of through the global offset table (one instruction less in
// each of those compares).
#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((visibility("hidden")))
#endif
extern std::atomic<uint32_t>
    g_DictChanges;

// The count now.
inline uint32_t DictChangesNow() {
  return g_DictChanges.load(std::memory_order_relaxed);
}

// Moves the count and returns the new value: a dictionary's new stamp.
uint32_t NextDictChange();

}  // namespace vz
