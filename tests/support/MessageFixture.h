// A small dictionary and helpers shared by the tests of the common message.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/TestMessage.h"

// Fields 10 to 15; structures 4 (10, 11, 12), 5 (10, 13), 6 (14) and 7 (10, 11, 12, 13, 14).
inline void FillDict(CQdDict2& d) {
  ASSERT_TRUE(BuildDict(d, Fields({10, 11, 12, 13, 14, 15}),
                        {{4, {10, 11, 12}}, {5, {10, 13}}, {6, {14}}, {7, {10, 11, 12, 13, 14}}}));
}

// The text of a message: its GetUsedBufferLen bytes without the terminating zero byte.
inline std::string Text(CQdCommon& m) {
  return std::string(m.GetBufferAddress(), m.GetUsedBufferLen() - 1);
}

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
