// A caller binds a buffer it never initialised and writes a message into it: no search of the
// library may look at the bytes past the text's terminating zero, which the caller never wrote
// (the vector item search reads 16 bytes at a time). The results here are plain; the test shows
// its worth under valgrind memcheck or MemorySanitizer, which report any decision taken on such
// bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/QdCommon.h"
#include "tests/support/DictFixtures.h"

namespace {

TEST(UninitialisedBuffer, SearchesStayWithinTheWrittenText) {
  TestDict dict;
  dict.Build({10, 11, 12, 13, 14, 15}, {{4, {10, 11, 12, 13, 14, 15}}});
  constexpr uint32_t kSize = 4096;
  std::unique_ptr<char[]> request(new char[kSize]);  // left uninitialised on purpose
  CQdCommon m(&dict);
  ASSERT_EQ(m.CreateStruct(4, request.get(), kSize), 0);
  // Set out of order: every set searches the line it lays out.
  for (uint16_t f : {15, 10, 13, 11, 12, 14}) {
    ASSERT_EQ(m.SetItemValue(f, std::to_string(f * 7).c_str()), 1) << f;
  }
  char out[32];
  for (uint16_t f = 10; f <= 15; ++f) {
    ASSERT_NE(m.GetItemValueFromID(f, out, sizeof out), nullptr);
    EXPECT_EQ(std::string(out), std::to_string(f * 7));
  }
  EXPECT_EQ(m.GetItemValue(7, out, sizeof out), nullptr);  // past the line's items
  ASSERT_EQ(m.AddLine(), 1);

  std::unique_ptr<char[]> answer(new char[kSize]);
  CQdCommon w(&dict);
  ASSERT_EQ(w.CreateStruct(4, answer.get(), kSize), 0);
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 6; ++c) ASSERT_EQ(w.AddItemLongValue(row * 10 + c), 1);
    ASSERT_EQ(w.AddLine(), 1);
  }
  ASSERT_EQ(w.SetReturn(0, "ok", 3), 1);
  // Read back through the writing object, whose text ends long before the buffer does.
  ASSERT_EQ(w.MoveToLine(2), 1);
  for (uint16_t c = 0; c < 6; ++c) EXPECT_EQ(w.GetItemLongValue(c), 10 + c);
  EXPECT_EQ(w.GetItemLongValue(7), -1);
  ASSERT_NE(w.GetErrmsg(out, sizeof out), nullptr);
  EXPECT_STREQ(out, "ok");
}

}  // namespace
