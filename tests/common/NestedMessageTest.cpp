#include <gtest/gtest.h>

#include <string>

#include "codec/Base64.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/ItemCalls.h"

namespace {

// Structure 7 carries a nested message between two plain fields; structure 9 is the nested one.
void BuildDict(TestDict& d, std::vector<uint16_t> nine = {30, 31}) {
  d.Build({20, 21, 30, 31, 32, 1240, 1241, 1242}, {{7, {20, 1240, 1241, 1242, 21}}, {9, nine}});
}

// Writes the outer row: "before", the nested message, "after".
struct Sent {
  TestDict dict;
  Buffer innerBuffer{256}, outerBuffer{1024};
  TestMessage inner{&dict}, outer{&dict};
  Sent() {
    BuildDict(dict);
    EXPECT_EQ(inner.CreateStruct(9, innerBuffer.data(), innerBuffer.size()), 0);
    EXPECT_EQ(inner.AddItemValue("a|b"), 1);
    EXPECT_EQ(inner.AddItemLongValue(-5), 1);
    EXPECT_EQ(inner.AddLine(), 1);
    EXPECT_EQ(outer.CreateStruct(7, outerBuffer.data(), outerBuffer.size()), 0);
    EXPECT_EQ(outer.AddItemValue("before"), 1);
    EXPECT_EQ(outer.AddItemQdCommonValue(&inner), 1);
    EXPECT_EQ(outer.AddItemValue("after"), 1);
    EXPECT_EQ(outer.AddLine(), 1);
  }
  // The outer message as its receiver binds it: the bytes passed on, line 0 current.
  std::string Bytes() { return std::string(outerBuffer.data(), outer.GetUsedBufferLen()); }
};

struct Received {
  std::string bytes;
  TestDict dict;
  TestMessage reader{&dict};
  explicit Received(const std::string& b) : bytes(b) {
    BuildDict(dict);
    EXPECT_EQ(reader.CreateStruct(7, &bytes[0], static_cast<uint32_t>(bytes.size())), 0);
  }
};

TEST(NestedMessage, ItemsOfTheThreeFields) {
  Sent s;
  EXPECT_EQ(ReadField(s.outer, 1240, 0, 0, 0), "9");
  EXPECT_EQ(ReadField(s.outer, 1241, 0, 1, 0), std::string("\x1e\x00\x1f\x00", 4));
  EXPECT_EQ(ReadField(s.outer, 1242, 0, 0, 0), "a\\sb|-5|\r\n");
  EXPECT_EQ(ReadField(s.outer, 21, 0, 0, 0), "after");
}

TEST(NestedMessage, ReadBackIntoTheSameStructure) {
  Sent s;
  Received r(s.Bytes());
  TestDict other;  // the receiver of the nested message may have a dictionary of its own
  BuildDict(other);
  TestMessage nested(&other);
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);
  EXPECT_EQ(nested.GetStructID(), 9);
  EXPECT_EQ(nested.GetMaxBufferLen(), 10u);  // the text's length
  EXPECT_EQ(nested.GetLineCount(), 0);
  char out[32];
  EXPECT_STREQ(nested.GetItemValue(0, out, sizeof out, 0, 0), "a|b");
  EXPECT_EQ(nested.GetItemLongValue(1, 0), -5);
  EXPECT_EQ(nested.GetItemLongValueFromID(31, 0), -5);
  r.reader.FreeQdCommonValue(&nested);
  EXPECT_EQ(nested.GetMaxBufferLen(), 0u);
  EXPECT_EQ(nested.GetStructID(), 0);
  EXPECT_EQ(nested.GetBufferAddress(), nullptr);
}

// A released nested message is unbound: the reads that would go on from the item read last
// before the release (here a short item with more than 16 characters of text after it) read
// nothing.
TEST(NestedMessage, ReleasedMessageReadsNothing) {
  TestDict dict;
  BuildDict(dict);
  Buffer innerBuffer(64), outerBuffer(256);
  TestMessage inner(&dict), outer(&dict);
  ASSERT_EQ(inner.CreateStruct(9, innerBuffer.data(), innerBuffer.size()), 0);
  ASSERT_EQ(inner.AddItemValue("v0"), 1);
  ASSERT_EQ(inner.AddItemValue("123456789012345"), 1);
  ASSERT_EQ(inner.AddLine(), 1);
  ASSERT_EQ(outer.CreateStruct(7, outerBuffer.data(), outerBuffer.size()), 0);
  ASSERT_EQ(outer.AddItemValue("before"), 1);
  ASSERT_EQ(outer.AddItemQdCommonValue(&inner), 1);
  ASSERT_EQ(outer.AddLine(), 1);
  Received r(std::string(outerBuffer.data(), outer.GetUsedBufferLen()));
  TestMessage nested(&r.dict);
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);
  char out[32];
  EXPECT_STREQ(nested.GetItemValue(0, out, sizeof out, 0, 0), "v0");
  r.reader.FreeQdCommonValue(&nested);
  EXPECT_EQ(nested.GetItemValue(1, out, sizeof out, 0, 0), nullptr);
  EXPECT_EQ(nested.GetItemLongValue(1, 0), -1);
}

TEST(NestedMessage, RefusedWhenTheReceiverDefinesTheStructureOtherwise) {
  Sent s;
  Received r(s.Bytes());
  const std::vector<uint16_t> lists[] = {{30, 31, 32}, {31, 30}, {30}};
  for (const auto& list : lists) {
    TestDict d;
    BuildDict(d, list);
    TestMessage nested(&d);
    EXPECT_EQ(r.reader.GetItemQdCommonValue(&nested), 0) << list.size();
    EXPECT_EQ(nested.GetBufferAddress(), nullptr);
    EXPECT_EQ(nested.GetStructID(), 0);
  }
  TestMessage noDict;
  EXPECT_EQ(r.reader.GetItemQdCommonValue(&noDict), 0);
  TestDict without;
  without.Build({20, 1240, 1241, 1242}, {{7, {20, 1240, 1241, 1242}}});
  TestMessage unknown(&without);
  EXPECT_EQ(r.reader.GetItemQdCommonValue(&unknown), 0);
  EXPECT_EQ(r.reader.GetItemQdCommonValue(nullptr), 0);
}

// Hand-made rows of structure 7 (20, 1240, 1241, 1242, 21).
TEST(NestedMessage, RefusedForAMissingOrUnusableStructureNumber) {
  const std::string fields = "HgAfAA==";  // 30 and 31
  const std::string rows[] = {
      "x|65535|" + fields + "|a|b||\r\n",  // 65535 cannot be nested
      "x|-1|" + fields + "|a|b||\r\n",
      "x|abc|" + fields + "|a|b||\r\n",  // reads as structure 0
      "x|9|" + fields + "|||\r\n",       // an empty text cannot be bound
      "x|9|HgAfAA=|a|b||\r\n",           // no Base64
      "x|9|",                            // the items are missing
  };
  for (const std::string& row : rows) {
    Received r(row);
    TestDict d;
    BuildDict(d);
    TestMessage nested(&d);
    EXPECT_EQ(r.reader.GetItemQdCommonValue(&nested), 0) << row;
    EXPECT_EQ(nested.GetBufferAddress(), nullptr) << row;
  }
  Received r("x|9|" + fields + "|a\\\\sb\\s-5\\s\\r\\n|y|\r\n");
  TestMessage nested(&r.dict);
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);
  EXPECT_EQ(nested.GetItemLongValue(1, 0), -5);
  r.reader.FreeQdCommonValue(&nested);
}

// A message that is bound but not yet written has no terminator in its buffer: its text is
// taken by its length, so the item is empty and nothing past the buffer is read.
TEST(NestedMessage, UnwrittenMessageCarriesAnEmptyText) {
  TestDict dict;
  BuildDict(dict);
  Buffer innerBuffer(16), outerBuffer(256);  // '#' throughout, no zero byte
  TestMessage inner(&dict), outer(&dict);
  ASSERT_EQ(inner.CreateStruct(9, innerBuffer.data(), innerBuffer.size()), 0);
  ASSERT_EQ(outer.CreateStruct(7, outerBuffer.data(), outerBuffer.size()), 0);
  ASSERT_EQ(outer.AddItemValue(""), 1);
  ASSERT_EQ(outer.AddItemQdCommonValue(&inner), 1);
  EXPECT_EQ(outer.Text(), "|9|HgAfAA==||");
}

// A nested message that was received is bound for reading (no text written into it): it is
// forwarded with the text it was received with, not as an empty one.
TEST(NestedMessage, AReceivedNestedMessageIsForwardedWhole) {
  Sent s;
  Received r(s.Bytes());
  TestMessage nested(&r.dict);
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);
  TestMessage copied(nested);  // a copy shares the received text and forwards it too
  for (TestMessage* m : {&nested, &copied}) {
    Buffer forwardBuffer(1024);
    TestMessage forward(&r.dict);
    ASSERT_EQ(forward.CreateStruct(7, forwardBuffer.data(), forwardBuffer.size()), 0);
    ASSERT_EQ(forward.AddItemValue("again"), 1);
    ASSERT_EQ(forward.AddItemQdCommonValue(m), 1);
    ASSERT_EQ(forward.AddItemValue(""), 1);
    ASSERT_EQ(forward.AddLine(), 1);
    EXPECT_EQ(ReadField(forward, 1242, 0, 0, 0), ReadField(s.outer, 1242, 0, 0, 0));

    Received far(std::string(forwardBuffer.data(), forward.GetUsedBufferLen()));
    TestMessage last(&far.dict);
    ASSERT_EQ(far.reader.GetItemQdCommonValue(&last), 1);
    char out[32];
    EXPECT_STREQ(last.GetItemValue(0, out, sizeof out, 0, 0), "a|b");
    EXPECT_EQ(last.GetItemLongValue(1, 0), -5);
    far.reader.FreeQdCommonValue(&last);
  }
  r.reader.FreeQdCommonValue(&nested);
}

TEST(NestedMessage, NeedsAStructureOnTheNestedMessage) {
  TestDict dict;
  BuildDict(dict);
  Buffer innerBuffer(16), outerBuffer(256);
  TestMessage inner(&dict), outer(&dict);
  ASSERT_EQ(inner.CreateNoDict(innerBuffer.data(), innerBuffer.size()), 0);
  ASSERT_EQ(outer.CreateStruct(7, outerBuffer.data(), outerBuffer.size()), 0);
  EXPECT_EQ(outer.AddItemQdCommonValue(&inner), 0);
  EXPECT_EQ(outer.Text(), "0|");  // the items appended before the refusal stay
  EXPECT_EQ(outer.AddItemQdCommonValue(nullptr), 0);
  EXPECT_EQ(outer.GetLastFatalError(), 0u);
}

// Ownership: only the buffer that GetItemQdCommonValue took for that very object is released.
// Under the sanitizer a wrong release, a double release or a lost buffer fails the test.
TEST(NestedMessage, FreeReleasesOnlyWhatGetTookForThatObject) {
  Sent s;
  Received r(s.Bytes());
  char out[32];

  // A caller's buffer is only unbound.
  Buffer callers(64);
  TestMessage plain(&r.dict);
  ASSERT_EQ(plain.CreateStruct(9, callers.data(), callers.size()), 0);
  r.reader.FreeQdCommonValue(&plain);
  EXPECT_EQ(plain.GetBufferAddress(), nullptr);
  EXPECT_EQ(plain.GetMaxBufferLen(), 0u);

  // Copies share the buffer but never release it; the original still reads after a copy's
  // release, and releases it itself.
  TestMessage nested(&r.dict);
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);
  TestMessage copied(nested);
  TestMessage assigned(&r.dict);
  assigned = nested;
  r.reader.FreeQdCommonValue(&copied);
  r.reader.FreeQdCommonValue(&assigned);
  EXPECT_EQ(copied.GetBufferAddress(), nullptr);
  EXPECT_STREQ(nested.GetItemValue(0, out, sizeof out, 0, 0), "a|b");
  TestMessage late(nested);
  r.reader.FreeQdCommonValue(&nested);
  r.reader.FreeQdCommonValue(&late);    // after the original's release: no second release
  r.reader.FreeQdCommonValue(&nested);  // a second call finds nothing to release
  EXPECT_EQ(nested.GetBufferAddress(), nullptr);
}

TEST(NestedMessage, ReadingAgainReleasesTheEarlierBuffer) {
  Sent s;
  Received r(s.Bytes());
  TestMessage nested(&r.dict);
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);
  char* first = nested.GetBufferAddress();
  ASSERT_EQ(r.reader.GetItemQdCommonValue(&nested), 1);  // the first buffer is released
  EXPECT_NE(nested.GetBufferAddress(), nullptr);

  // A refused read leaves the object as it was, still bound to the buffer it owns.
  Received wrong("x|9|HgAgAA==|a|b||\r\n");  // fields 30 and 32
  char* owned = nested.GetBufferAddress();
  EXPECT_EQ(wrong.reader.GetItemQdCommonValue(&nested), 0);
  EXPECT_EQ(nested.GetBufferAddress(), owned);
  char out[32];
  EXPECT_STREQ(nested.GetItemValue(0, out, sizeof out, 0, 0), "a|b");
  (void)first;
  r.reader.FreeQdCommonValue(&nested);
}

}  // namespace
