// The two structure records that the tests of a message's shape check texts against: answer 15
// of four fields (401, 402, 405, 406) and its request 14 of two (101, 103).
#pragma once

#include <cstdint>

#include "dict/QdDict.h"

namespace shape_test {

inline tagQDSTRUCT_INFO Structure(uint16_t id, uint16_t* fields, uint16_t count) {
  tagQDSTRUCT_INFO s;
  s.wStructID = id;
  s.wFieldNum = count;
  s.pwFieldID = fields;
  return s;
}

inline uint16_t g_answerFields[] = {401, 402, 405, 406};
inline uint16_t g_requestFields[] = {101, 103};
inline const tagQDSTRUCT_INFO kAnswer = Structure(15, g_answerFields, 4);
inline const tagQDSTRUCT_INFO kRequest = Structure(14, g_requestFields, 2);

}  // namespace shape_test
