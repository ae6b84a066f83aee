// A small dictionary and helpers shared by the tests of the common message.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "dict/QdDict2.h"

// Opens the protected members of CQdCommon for inspection.
class TestMessage : public CQdCommon {
 public:
  using CQdCommon::CQdCommon;
  using CQdCommon::FindFieldByIndex;
  uint32_t TextLen() const { return m_dwTextLen; }
  uint32_t LinePos() const { return m_dwLinePos; }
  int LineOpened() const { return m_bLineOpened; }
  void SetLinePos(uint32_t p) { m_dwLinePos = p; }
};

// Fields 10 to 15; structures 4 (10, 11, 12), 5 (10, 13), 6 (14) and 7 (10, 11, 12, 13, 14).
inline void FillDict(CQdDict2& d) {
  std::vector<tagFIELDINFO> fields(6);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::memset(&fields[i], 0, sizeof fields[i]);
    fields[i].wFieldID = static_cast<uint16_t>(10 + i);
  }
  ASSERT_EQ(d.RegisterFieldInfo(fields.data(), static_cast<uint16_t>(fields.size())), 1);
  const uint16_t structs[] = {4, 5, 6, 7};
  ASSERT_EQ(d.RegisterStruct(structs, 4), 1);
  const uint16_t s4[] = {10, 11, 12}, s5[] = {10, 13}, s6[] = {14}, s7[] = {10, 11, 12, 13, 14};
  ASSERT_EQ(d.RegisterStructField(4, s4, 3), 1);
  ASSERT_EQ(d.RegisterStructField(5, s5, 2), 1);
  ASSERT_EQ(d.RegisterStructField(6, s6, 1), 1);
  ASSERT_EQ(d.RegisterStructField(7, s7, 5), 1);
}

// The text of a message: its GetUsedBufferLen bytes without the terminating zero byte.
inline std::string Text(CQdCommon& m) {
  return std::string(m.GetBufferAddress(), m.GetUsedBufferLen() - 1);
}

// A caller buffer of a given length, filled with a marker so that stray writes show.
struct Buffer {
  explicit Buffer(size_t n, char fill = '#') : bytes(n, fill) {}
  char* data() { return bytes.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
  std::string str() const { return std::string(bytes.begin(), bytes.end()); }
  std::vector<char> bytes;
};

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override { FillDict(dict); }
  CQdDict2 dict;
};

// The text of item column of the current line, or "<null>".
inline std::string Item(CQdCommon& m, uint16_t column, uint32_t lineOffset = 0xFFFFFFFF) {
  char out[512];
  const char* got = m.GetItemValue(column, out, sizeof out, 0, lineOffset);
  return got ? std::string(got) : "<null>";
}

inline std::string ItemByField(CQdCommon& m, uint16_t field) {
  char out[512];
  const char* got = m.GetItemValueFromID(field, out, sizeof out, 0);
  return got ? std::string(got) : "<null>";
}
