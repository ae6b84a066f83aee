// Answers of up to and past 65,535 rows: the 16-bit line count, the lines MoveToLine reaches,
// and the two read loops that common/QdCommon.h gives clients (by GetLineCount, and by MoveNext
// up to the empty end), each checked row by row against the values written.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tests/support/DictFixtures.h"

namespace {

// Request 4 (field 1), answer 5 (fields 1 and 2).
void FillTwoColumnDict(CQdDict2& d) {
  ASSERT_TRUE(BuildDict(d, Fields({1, 2}), {{4, {1}}, {5, {1, 2}}}));
}

// Row i holds i and i + 7, so a skipped, repeated or extra row shows.
std::vector<char> WriteAnswer(CQdDict2& d, uint32_t rows) {
  std::vector<char> buffer(size_t(rows) * 16 + 64);
  CQdCommon w(&d);
  EXPECT_EQ(w.CreateStruct(5, buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
  for (uint32_t i = 0; i < rows; ++i) {
    EXPECT_EQ(w.AddItemLongValue(static_cast<int32_t>(i)), 1);
    EXPECT_EQ(w.AddItemLongValue(static_cast<int32_t>(i + 7)), 1);
    EXPECT_EQ(w.AddLine(), 1);
  }
  EXPECT_EQ(w.SetReturn(0, "ok", static_cast<int32_t>(rows)), 1);
  buffer.resize(w.GetUsedBufferLen());
  return buffer;
}

TEST(MessageLineLimits, CountSaturatesAndMoveNextWalksEveryRow) {
  CQdDict2 dict;
  FillTwoColumnDict(dict);
  for (uint32_t rows : {0u, 2u, 65534u, 65535u, 65536u, 65537u, 70000u}) {
    std::vector<char> text = WriteAnswer(dict, rows);
    CQdCommon r(&dict);
    ASSERT_EQ(r.CreateStructToRead(5, text.data(), static_cast<uint32_t>(text.size())), 0);
    EXPECT_EQ(r.GetLineCount(), std::min<uint32_t>(rows, 65535)) << rows << " rows";

    // The loop by count: every row up to 65,535, in order.
    uint32_t counted = 0;
    const uint16_t count = r.GetLineCount();
    for (uint16_t i = 0; i < count; ++i, r.MoveNext()) {
      if (r.GetItemLongValue(0) != int32_t(i) || r.GetItemLongValueFromID(2) != int32_t(i + 7))
        break;
      ++counted;
    }
    EXPECT_EQ(counted, std::min<uint32_t>(rows, 65535)) << rows << " rows, loop by count";

    // The loop on MoveNext: every row however many, and not the empty end after the last one.
    ASSERT_EQ(r.MoveToLine(1), 1);  // a row, or the empty end after the header
    uint32_t walked = 0;
    char last[16];
    do {
      if (!r.GetItemValue(1, last, sizeof last)) break;  // the empty end
      if (r.GetItemLongValue(0) != int32_t(walked) || r.GetItemLongValue(1) != int32_t(walked + 7))
        break;
      ++walked;
    } while (r.MoveNext());
    EXPECT_EQ(walked, rows) << "loop on MoveNext";

    // MoveToLine reaches line 65,535 (row 65,534) and no further: 65,536 is line 0 again.
    if (rows >= 65535) {
      ASSERT_EQ(r.MoveToLine(65535), 1);
      EXPECT_EQ(r.GetItemLongValue(0), 65534) << rows << " rows";
    }
  }
}

}  // namespace
