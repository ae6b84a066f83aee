// A request and an answer travel through the bytes GetBufferAddress and GetUsedBufferLen give,
// as between a client and a server.
#include <string>
#include <vector>

#include "common/QdCache.h"
#include "tests/support/Hex.h"
#include "tests/support/MessageFixture.h"

namespace {

using RoundTrip = MessageTest;

// Every byte value except the zero byte, which a text cannot carry, in one value.
std::string AllTextBytes() {
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end. The bar, backslash, carriage return and line feed are among the bytes, so the value also
  // exercises the escapes.
  std::string s;
  for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// The fields are set out of order, 13, 10, 14, 11, and field 12 not at all. Each value must still
// land at its place in the structure, with an empty item for 12.
TEST_F(RoundTrip, RequestByFieldNumber) {
  Buffer out(1024);
  CQdCommon client(&dict);
  ASSERT_EQ(client.CreateStruct(7, out.data(), out.size()), 0);  // 10, 11, 12, 13, 14
  const std::string any = AllTextBytes();
  ASSERT_EQ(client.SetItemValue(13, any.c_str()), 1);
  ASSERT_EQ(client.SetItemLongValue(10, -123456), 1);
  ASSERT_EQ(client.SetItemFlagValue(14, 9), 1);
  ASSERT_EQ(client.SetItemValue(11, "a|b\\c"), 1);
  ASSERT_EQ(client.AddLine(), 1);

  // The receiver gets exactly the used bytes.
  std::vector<char> wire(client.GetBufferAddress(),
                         client.GetBufferAddress() + client.GetUsedBufferLen());
  // The used length counts the terminating zero byte, so the copy is a complete text by itself.
  ASSERT_EQ(wire.back(), '\0');
  CQdCommon server(&dict);
  ASSERT_EQ(server.CreateStruct(7, wire.data(), static_cast<uint32_t>(wire.size())), 0);
  EXPECT_EQ(server.GetItemLongValueFromID(10, 0), -123456);
  EXPECT_EQ(ItemByField(server, 11), "a|b\\c");
  EXPECT_EQ(ItemByField(server, 12), "") << "never set: an empty item";
  std::string got(300, '\0');
  ASSERT_NE(server.GetItemValueFromID(13, &got[0], 300), nullptr);
  EXPECT_EQ(std::string(got.c_str()), any);
  EXPECT_EQ(server.GetItemFlagValueFromID(14), 9);
  unsigned char bytes[300];
  uint16_t len = 0;
  ASSERT_EQ(server.GetItemBinaryValueFromID(13, 300, bytes, &len, 0, 0), 1);
  EXPECT_EQ(Bytes(bytes, len), any);
}

// Unlike the text values, this one includes the zero byte, so its length is passed explicitly.
TEST_F(RoundTrip, BinaryValueOfEveryByte) {
  std::string any;
  for (int b = 0; b < 256; ++b) any += static_cast<char>(b);
  Buffer out(1024);
  CQdCommon w(&dict);
  ASSERT_EQ(w.CreateStruct(5, out.data(), out.size()), 0);
  ASSERT_EQ(w.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(any.data()), 256, 0, 0), 1);
  ASSERT_EQ(w.AddItemValue("end"), 1);
  CQdCommon r(&dict);
  // Reads the same bytes in place, without a structure, so items can be reached only by column.
  ASSERT_EQ(r.CreateNoDict(out.data(), w.GetUsedBufferLen()), 0);
  unsigned char bytes[256];
  uint16_t len = 0;
  // The output has exactly 256 bytes: a binary read needs no room for a terminator.
  ASSERT_EQ(r.GetItemBinaryValue(0, 256, bytes, &len, 0, 0), 1);
  EXPECT_EQ(Bytes(bytes, len), any);
  // Finding "end" in column 1 shows that no bar inside the binary value was taken for the end of
  // an item.
  EXPECT_EQ(Item(r, 1), "end");
}

TEST_F(RoundTrip, AnswerOfSeveralRowsReadRowByRow) {
  struct Row {
    std::string a;
    int32_t n;
  };
  // The values hold a bar, nothing at all and a line separator. If "\r\n" went out unescaped, the
  // line count below would exceed 4.
  const std::vector<Row> rows = {{"first|row", 1}, {"", -2}, {"\r\n", 2147483647}, {"x", 0}};
  Buffer out(512);
  CQdCommon server(&dict);
  ASSERT_EQ(server.CreateStruct(5, out.data(), out.size()), 0);  // fields 10, 13
  for (const Row& r : rows) {
    ASSERT_EQ(server.AddItemValue(r.a.c_str()), 1);
    ASSERT_EQ(server.AddItemLongValue(r.n), 1);
    ASSERT_EQ(server.AddLine(), 1);
  }
  CQdCookies cookies;
  ASSERT_EQ(cookies.AddCookies(12, "abc"), 1);
  // The total of 40 is independent of the 4 rows sent; the client gets the rows from GetLineCount.
  ASSERT_EQ(server.SetReturn2(0, "done|ok", 40, &cookies, "next"), 1);

  std::vector<char> wire(server.GetBufferAddress(),
                         server.GetBufferAddress() + server.GetUsedBufferLen());
  CQdCache cache;
  CQdCommon client(&dict, &cache);
  ASSERT_EQ(client.CreateStructToRead(5, wire.data(), static_cast<uint32_t>(wire.size())), 0);
  EXPECT_EQ(client.GetReturnNo(), 0);
  char text[64];
  EXPECT_STREQ(client.GetErrmsg(text, sizeof text), "done|ok");
  EXPECT_EQ(client.GetTotalReturn(), 40);
  EXPECT_STREQ(client.GetCookies(text, sizeof text), "12=abc");
  EXPECT_STREQ(client.GetNextPageId(text, sizeof text), "Pnext");
  ASSERT_EQ(client.GetLineCount(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(ItemByField(client, 10), rows[i].a) << i;
    EXPECT_EQ(client.GetItemLongValueFromID(13), rows[i].n) << i;
    EXPECT_EQ(client.GetReturnNo(), 0) << "the header stays readable from any row";
    // Also succeeds after the fourth row, where it moves to the empty end of the text; only the
    // call after the loop returns 0.
    EXPECT_EQ(client.MoveNext(), 1) << i;
  }
  EXPECT_EQ(client.MoveNext(), 0);
}

}  // namespace
