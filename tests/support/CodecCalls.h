// Calls of the text codecs (escape code, Base64), which share one shape: encode bytes into a
// terminated text, decode a text into bytes. Each call gets a buffer one byte larger than the
// size it is told, and checks that the spare byte is untouched.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using EncodeFn = int (*)(const unsigned char*, uint32_t, char*, int32_t);
using DecodeFn = int (*)(const char*, int32_t, unsigned char*, int32_t);

// Returns the text, or "<-1>" when the codec refuses.
inline std::string EncodeWith(EncodeFn fn, const std::string& in, int32_t dstSize) {
  std::vector<char> dst(static_cast<size_t>(dstSize) + 1, 'X');
  int n = fn(reinterpret_cast<const unsigned char*>(in.data()), static_cast<uint32_t>(in.size()),
             dst.data(), dstSize);
  EXPECT_EQ(dst[static_cast<size_t>(dstSize)], 'X') << "encode wrote past dstSize";
  if (n < 0) return "<-1>";
  EXPECT_EQ(dst[static_cast<size_t>(n)], '\0');
  return std::string(dst.data(), static_cast<size_t>(n));
}

// Returns the bytes, or "<-1>" when the codec refuses.
inline std::string DecodeWith(DecodeFn fn, const std::string& in, int32_t dstSize) {
  std::vector<unsigned char> dst(static_cast<size_t>(dstSize) + 1, 0xEE);
  int n = fn(in.data(), static_cast<int32_t>(in.size()), dst.data(), dstSize);
  EXPECT_EQ(dst[static_cast<size_t>(dstSize)], 0xEE) << "decode wrote past dstSize";
  if (n < 0) return "<-1>";
  EXPECT_EQ(dst[static_cast<size_t>(n)], 0xEE) << "decode wrote past its count";
  return std::string(reinterpret_cast<char*>(dst.data()), static_cast<size_t>(n));
}
