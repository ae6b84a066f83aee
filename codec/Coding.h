// Fixed-width little-endian loads and stores. Every image, block and container of the library
// reads and writes its integers through these, never by casting a buffer.
#pragma once

#include <cstdint>
#include <cstring>

namespace vz {

inline void StoreU16(unsigned char* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint16_t LoadU16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}

inline void StoreU32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t LoadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreU64(unsigned char* p, uint64_t v) {
  StoreU32(p, uint32_t(v));
  StoreU32(p + 4, uint32_t(v >> 32));
}
inline uint64_t LoadU64(const unsigned char* p) {
  return uint64_t(LoadU32(p)) | uint64_t(LoadU32(p + 4)) << 32;
}

// IEEE 754 values travel as the little-endian bytes of their bit pattern.
inline void StoreF32(unsigned char* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  StoreU32(p, bits);
}
inline float LoadF32(const unsigned char* p) {
  uint32_t bits = LoadU32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
inline void StoreF64(unsigned char* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  StoreU64(p, bits);
}
inline double LoadF64(const unsigned char* p) {
  uint64_t bits = LoadU64(p);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

}  // namespace vz
