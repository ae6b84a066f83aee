// The message shapes that the benchmark times and that the instruction count (MessageCount.cpp)
// runs: a dictionary of fields 1000-1199 (request 4 / answer 5 with the first 20, request 6 /
// answer 7 with all 200), the rows of a quote list (codes, GBK names, numbers, flags, prices)
// and a request of 20 fields set by field number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tests/support/DictFixtures.h"

namespace bench {
namespace shapes {

constexpr uint16_t kFirstField = 1000;

// Fields 1000-1199; request 4 / answer 5 with the first 20 of them, request 6 / answer 7 with
// all 200.
class MessageDict {
 public:
  MessageDict() {
    std::vector<tagFIELDINFO> fields;
    std::vector<uint16_t> list;
    for (uint16_t i = 0; i < 200; ++i) {
      fields.push_back(Field(static_cast<uint16_t>(kFirstField + i)));
      list.push_back(static_cast<uint16_t>(kFirstField + i));
    }
    const std::vector<uint16_t> first20(list.begin(), list.begin() + 20);
    BuildDict(dict, fields, {{4, first20}, {5, first20}, {6, list}, {7, list}});
  }
  CQdDict2 dict;
};

inline MessageDict& Dict() {
  static MessageDict* d = new MessageDict;
  return *d;
}

// A security name in GBK ("ABC" and two Chinese characters).
constexpr char kName[] = "ABC\xB9\xF3\xD6\xDD";

// The texts of a row's codes and prices, made before the timing so that the figures hold the
// library's work only.
struct RowTexts {
  char code[8];
  char price[16];
};

inline const std::vector<RowTexts>& Texts(uint32_t rows) {
  static std::vector<RowTexts> texts;
  while (texts.size() < rows) {
    const uint32_t row = static_cast<uint32_t>(texts.size());
    RowTexts t;
    std::snprintf(t.code, sizeof t.code, "%06u", 600000 + row % 1000);
    std::snprintf(t.price, sizeof t.price, "%u.%02u", 10 + row % 90, row % 100);
    texts.push_back(t);
  }
  return texts;
}

// One row of an answer: codes, names, numbers and prices, as a quote list carries them.
inline void WriteRow(CQdCommon& m, const RowTexts& t, uint32_t row, uint16_t columns) {
  for (uint16_t c = 0; c < columns; ++c) {
    switch (c % 5) {
      case 0:
        m.AddItemValue(t.code);
        break;
      case 1:
        m.AddItemValue(kName);
        break;
      case 2:
        m.AddItemLongValue(static_cast<int32_t>(row * 100 + c));
        break;
      case 3:
        m.AddItemFlagValue(static_cast<uint8_t>(c));
        break;
      default:
        m.AddItemValue(t.price);
    }
  }
  m.AddLine();
}

inline size_t AnswerRoom(uint32_t rows, uint16_t columns) {
  return size_t(rows) * columns * 12 + 4096;
}

inline uint32_t WriteAnswer(CQdCommon& m, CQdCookies& cookies, std::vector<char>& buf,
                            uint16_t answer, uint32_t rows, uint16_t columns) {
  const std::vector<RowTexts>& texts = Texts(rows);
  m.CreateStruct(answer, buf.data(), static_cast<uint32_t>(buf.size()));
  for (uint32_t r = 0; r < rows; ++r) WriteRow(m, texts[r], r, columns);
  m.SetReturn2(0, "OK", static_cast<int32_t>(rows), &cookies, "P2");
  return m.GetUsedBufferLen();
}

// Every item of the answer read back in column order (byField false) or by field number, with
// MoveNext after each row; returns a sum of the first bytes read.
inline uint32_t ReadAnswer(CQdCommon& m, uint32_t rows, uint16_t columns, bool byField) {
  char out[64];
  uint32_t sum = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < columns; ++c) {
      const char* got =
          byField ? m.GetItemValueFromID(static_cast<uint16_t>(kFirstField + c), out, sizeof out)
                  : m.GetItemValue(c, out, sizeof out);
      sum += static_cast<unsigned char>(got[0]);
    }
    m.MoveNext();
  }
  return sum;
}

// The request: structure 4 bound, its 20 fields set in order, the line closed.
inline uint32_t SetRequest(CQdCommon& m, std::vector<char>& buf) {
  m.CreateStruct(4, buf.data(), static_cast<uint32_t>(buf.size()));
  m.InitBuffer();
  for (uint16_t f = 0; f < 20; ++f) {
    m.SetItemValue(static_cast<uint16_t>(kFirstField + f), f % 2 ? kName : "600519");
  }
  m.AddLine();
  return m.GetUsedBufferLen();
}

}  // namespace shapes
}  // namespace bench
