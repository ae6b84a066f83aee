// The scans that find items in a message text: past a number of items, and to the end of one.
// An item ends at its "|"; a line ends at a carriage return; the text ends at a zero byte or at
// the length the message was bound with, whichever comes first. Internal to the common message.
//
// Each reads only text[0, limit), the text as it was bound: where SSE2 belongs to the target (the
// vector rule of codec/VectorLevel.h) they test 16 bytes at a time, the last bytes before limit
// with the 16 that end there (which may begin before p); elsewhere byte by byte, with the same
// results.
#pragma once

#include <cstdint>

#include "codec/VectorLevel.h"

#if VZ_VECTOR_SSE2
#include <emmintrin.h>
#endif

namespace vz {

constexpr uint32_t kItemNotFound = 0xFFFFFFFF;

// Set bits of a 16-bit mask, without the library call a target lacking POPCNT would make.
inline uint32_t BitsSet16(unsigned v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return (v + (v >> 8)) & 0x1Fu;
}

#if VZ_VECTOR_SSE2
// The bytes of x that end an item ("|", a carriage return, a zero byte), one bit each.
inline unsigned ItemStops16(__m128i x) {
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('|')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))),
      _mm_cmpeq_epi8(x, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// The bytes of x that may end a line (a carriage return, a zero byte), one bit each.
inline unsigned LineStops16(__m128i x) {
  const __m128i hit =
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(x, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// The first position at or after p, below limit, whose byte Stops16 marks; limit when none.
// Whole blocks from p, then the 16 bytes that end at limit with the bits before p shifted out:
// a scan that ends near the limit, as the last item of a text does, takes no byte-by-byte steps.
// REQUIRES: p <= limit, limit >= 16.
template <unsigned (*Stops16)(__m128i)>
inline uint32_t FirstStop(const char* text, uint32_t p, uint32_t limit) {
  for (; limit - p >= 16; p += 16) {
    const unsigned mask = Stops16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)));
    if (mask) return p + static_cast<uint32_t>(__builtin_ctz(mask));
  }
  if (p == limit) return limit;
  const unsigned mask =
      Stops16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + limit - 16))) >>
      (16 - (limit - p));
  return mask ? p + static_cast<uint32_t>(__builtin_ctz(mask)) : limit;
}
#endif

// The first position at or after p, below limit, that holds a "|", a carriage return or a zero
// byte; limit when there is none. REQUIRES: p <= limit.
inline uint32_t ItemEnd(const char* text, uint32_t p, uint32_t limit) {
#if VZ_VECTOR_SSE2
  if (limit >= 16) return FirstStop<ItemStops16>(text, p, limit);
#endif
  while (p < limit && text[p] != '|' && text[p] != '\r' && text[p] != '\0') ++p;
  return p;
}

// The first position at or after p, below limit, that holds a carriage return or a zero byte;
// limit when there is none. REQUIRES: p <= limit.
inline uint32_t LineStop(const char* text, uint32_t p, uint32_t limit) {
#if VZ_VECTOR_SSE2
  if (limit >= 16) return FirstStop<LineStops16>(text, p, limit);
#endif
  while (p < limit && text[p] != '\r' && text[p] != '\0') ++p;
  return p;
}

// The position just after the count-th "|" from p, when count items closed by "|" follow within
// the line; kItemNotFound when the line or the text ends first. count 0 gives p.
// REQUIRES: p <= limit.
inline uint32_t SkipItems(const char* text, uint32_t p, uint32_t limit, uint32_t count) {
#if VZ_VECTOR_SSE2
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  while (count && limit - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
    unsigned bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, bar)));
    const unsigned stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, zero))));
    // Only the bars before the first stop belong to the line.
    if (stops) bars &= (stops & (0u - stops)) - 1;
    const uint32_t found = BitsSet16(bars);
    if (found >= count) {
      for (uint32_t k = 1; k < count; ++k) bars &= bars - 1;
      return p + static_cast<uint32_t>(__builtin_ctz(bars)) + 1;
    }
    if (stops) return kItemNotFound;
    count -= found;
    p += 16;
  }
#endif
  for (; count; --count) {
    p = ItemEnd(text, p, limit);
    if (p >= limit || text[p] != '|') return kItemNotFound;
    ++p;
  }
  return p;
}

}  // namespace vz
