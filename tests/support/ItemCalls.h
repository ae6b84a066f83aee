// A message over a buffer of its own, and item calls that speak std::string, for the tests of
// coded values, nested messages and the cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "tests/support/TestMessage.h"

inline const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
inline uint16_t Len(const std::string& s) {
  return static_cast<uint16_t>(s.size());
}

// n bytes that cover every byte value once n reaches 256.
inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 167 + i / 256) & 0xFF);
  return s;
}

// The value of a column of the line at lineOffset, or "<fail>".
inline std::string ReadItem(CQdCommon& m, uint16_t column, int encipher, int base64,
                            uint32_t lineOffset = CQdCommon::kCurrentLine) {
  std::vector<unsigned char> out(0x10000, 0xEE);
  uint16_t len = 0;
  if (!m.GetItemBinaryValue(column, 0xFFFF, out.data(), &len, encipher, base64, lineOffset))
    return "<fail>";
  return std::string(reinterpret_cast<char*>(out.data()), len);
}

inline std::string ReadField(CQdCommon& m, uint16_t fieldID, int encipher = 0, int base64 = 0,
                             uint32_t lineOffset = CQdCommon::kCurrentLine) {
  std::vector<unsigned char> out(0x10000, 0xEE);
  uint16_t len = 0;
  if (!m.GetItemBinaryValueFromID(fieldID, 0xFFFF, out.data(), &len, encipher, base64, lineOffset))
    return "<fail>";
  return std::string(reinterpret_cast<char*>(out.data()), len);
}
