// Builds container images by hand, independently of CPolymer, for comparing byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stream/Polymer.h"

using PolymerEntries = std::vector<std::pair<uint8_t, std::string>>;

// count, S slots (spare ones zero), then the blobs. slots 0 means the usual slot count.
inline std::string PolymerImage(const PolymerEntries& entries, size_t slots = 0) {
  const size_t count = entries.size();
  if (slots == 0) slots = count <= 4 ? 4 : (count + 3) / 4 * 4;
  std::string out(1 + 5 * slots, '\0');
  out[0] = static_cast<char>(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t len = static_cast<uint32_t>(entries[i].second.size());
    out[1 + 5 * i] = static_cast<char>(entries[i].first);
    for (int b = 0; b < 4; ++b) out[2 + 5 * i + b] = static_cast<char>(len >> (8 * b));
  }
  for (const auto& e : entries) out += e.second;
  return out;
}

// Exposes the protected helpers.
struct PolymerProbe : CPolymer {
  using CPolymer::CalcIdxBufSize;
  using CPolymer::CalcIdxBufSizePerBlk;
  using CPolymer::CalcIdxNumPerBlk;
  using CPolymer::CalcMaxIdxNum;
  using CPolymer::FindKeyOffset;
};

// A caller buffer marked with 0xEE and a container view over it.
struct PolymerBuffer {
  explicit PolymerBuffer(uint32_t capacity) : bytes(capacity, 0xEE) {}
  int Create(uint32_t used = 0) {
    return p.Create(bytes.data(), static_cast<uint32_t>(bytes.size()), used);
  }
  int Load(const std::string& image) {
    image.copy(reinterpret_cast<char*>(bytes.data()), image.size());
    return Create(static_cast<uint32_t>(image.size()));
  }
  std::string Used() const {
    return std::string(reinterpret_cast<const char*>(bytes.data()), p.GetUsedLength());
  }
  int Set(uint8_t key, const std::string& blob, tagPOLYMERINFO* info = nullptr) {
    return p.SetData(key, reinterpret_cast<const unsigned char*>(blob.data()),
                     static_cast<uint32_t>(blob.size()), info);
  }
  std::string Get(uint8_t key) const {
    const unsigned char* at = p.GetDataAddr(key);
    return at ? std::string(reinterpret_cast<const char*>(at), p.GetDataLength(key)) : "<absent>";
  }
  std::vector<unsigned char> bytes;
  PolymerProbe p;
};
