#include <gtest/gtest.h>

#include <string>

#include "common/QdCache.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/ItemCalls.h"

namespace {

// Fields 0, 12, 40 and 41 are cache fields; 7, 50 and 60 are not. Request 4 is answered by 5.
void BuildSessionDict(TestDict& d) {
  std::vector<tagFIELDINFO> f;
  for (uint16_t id : {0, 7, 12, 40, 41, 50, 60})
    f.push_back(Field(id, "", 1, id == 0 || id == 12 || id == 40 || id == 41));
  ASSERT_TRUE(BuildDict(d, f, {{4, {50, 12, 40, 41}}, {5, {60, 40, 41}}}));
}

std::string Cached(const CQdCache& c, uint16_t field) {
  unsigned char out[64];
  uint16_t len = 0;
  if (!c.GetCacheItemAsBinary(field, sizeof out, out, &len)) return "<none>";
  return std::string(reinterpret_cast<char*>(out), len);
}

struct Session : ::testing::Test {
  TestDict dict;
  CQdCache cache;
  void SetUp() override { BuildSessionDict(dict); }
};

TEST_F(Session, CookiesOfTheHeaderThatAreCacheFieldsGoToTheCache) {
  Buffer answer(256);
  TestMessage server(&dict);
  ASSERT_EQ(server.CreateStruct(5, answer.data(), answer.size()), 0);
  const std::string cookies = "12=abc&7=x&junk&=y&40=a=b";
  ASSERT_EQ(server.SetReturn3(0, nullptr, 0, cookies.data(), int32_t(cookies.size()), nullptr), 1);

  TestMessage client(&dict, &cache);
  ASSERT_EQ(client.CreateStructToRead(5, answer.data(), server.GetUsedBufferLen()), 0);
  EXPECT_EQ(Cached(cache, 12), "abc");
  EXPECT_EQ(Cached(cache, 7), "<none>");  // not a cache field
  EXPECT_EQ(Cached(cache, 0), "y");       // "=y" is field 0
  EXPECT_EQ(Cached(cache, 40), "a=b");    // only the first "=" separates
  EXPECT_EQ(client.ExtractCookiesField(), 1);

  TestMessage noCache(&dict);
  EXPECT_EQ(noCache.CreateStruct(5, answer.data(), server.GetUsedBufferLen()), 0);
  EXPECT_EQ(noCache.ExtractCookiesField(), 0);
  TestMessage noDict(nullptr, &cache);
  EXPECT_EQ(noDict.ExtractCookiesField(), 0);
}

TEST_F(Session, AnAnswerWithoutCookiesStoresNothing) {
  Buffer answer(256);
  TestMessage server(&dict);
  ASSERT_EQ(server.CreateStruct(5, answer.data(), answer.size()), 0);
  ASSERT_EQ(server.SetReturn(0, "ok", 0), 1);
  TestMessage client(&dict, &cache);
  ASSERT_EQ(client.CreateStructToRead(5, answer.data(), server.GetUsedBufferLen()), 0);
  EXPECT_EQ(client.ExtractCookiesField(), 1);
  EXPECT_EQ(Cached(cache, 12), "<none>");
}

TEST_F(Session, CacheFieldsOfARowGoToTheCache) {
  Buffer answer(256);
  TestMessage row(&dict, &cache);
  ASSERT_EQ(row.CreateStruct(5, answer.data(), answer.size()), 0);
  ASSERT_EQ(row.AddItemValue("plain"), 1);
  ASSERT_EQ(row.AddItemValue("s|1"), 1);
  ASSERT_EQ(row.AddItemValue(""), 1);
  ASSERT_EQ(row.AddLine(), 1);
  EXPECT_EQ(row.ExtractCacheField(), 1);
  EXPECT_EQ(Cached(cache, 40), "s|1");
  EXPECT_EQ(Cached(cache, 41), "");  // an empty item is stored with length 0
  EXPECT_EQ(Cached(cache, 60), "<none>");

  TestMessage shortRow(&dict, &cache);
  std::string text = "plain|s2|\r\n";  // column 2 is missing
  ASSERT_EQ(shortRow.CreateStruct(5, &text[0], uint32_t(text.size() + 1)), 0);
  EXPECT_EQ(shortRow.ExtractCacheField(), 0);
  EXPECT_EQ(Cached(cache, 40), "s2");  // stored before the missing item ended the walk

  TestMessage noStruct(&dict, &cache);
  ASSERT_EQ(noStruct.CreateNoDict(&text[0], uint32_t(text.size() + 1)), 0);
  EXPECT_EQ(noStruct.ExtractCacheField(), 0);
}

TEST_F(Session, FillingARequestNeedsEveryCacheFieldInTheCache) {
  Buffer request(256);
  TestMessage client(&dict, &cache);
  ASSERT_EQ(client.CreateStruct(4, request.data(), request.size()), 0);
  ASSERT_EQ(cache.SetCacheItemAsBinary(12, U("abc"), 3), 1);
  ASSERT_EQ(client.SetItemValue(50, "q"), 1);
  EXPECT_EQ(client.FillCacheAndAddLine(), 0);  // 40 is not cached
  EXPECT_EQ(client.Text(), "q|abc|||\r\n");    // the line is closed all the same

  TestMessage fresh(&dict, &cache);
  ASSERT_EQ(fresh.CreateStruct(4, request.data(), request.size()), 0);
  EXPECT_EQ(fresh.FillCacheAndAddLine(), 0);
  EXPECT_EQ(fresh.Text(), "|abc|||\r\n");  // 12 laid the line out; 40 ended the filling
  CQdCache empty;
  TestMessage first(&dict, &empty);
  ASSERT_EQ(first.CreateStruct(4, request.data(), request.size()), 0);
  EXPECT_EQ(first.FillCacheAndAddLine(), 0);
  EXPECT_EQ(first.Text(), "\r\n");  // nothing was laid out: the separator alone
  TestMessage noCache(&dict);
  ASSERT_EQ(noCache.CreateStruct(4, request.data(), request.size()), 0);
  EXPECT_EQ(noCache.AutoFillCacheAndCookiesToReq(), 0);
}

// A client session: an answer whose header carries cookies and whose rows carry cache fields,
// read with the session cache bound; then a request filled from that cache, read back on the
// serving side.
TEST_F(Session, ValuesTravelFromAnAnswerIntoTheNextRequest) {
  // Server: two rows and a cookie.
  Buffer answer(512);
  TestMessage server(&dict);
  ASSERT_EQ(server.CreateStruct(5, answer.data(), answer.size()), 0);
  const char* rows[2][3] = {{"r1", "first", "t1"}, {"r2", "s|2\r\n\\", ""}};
  for (const auto& r : rows) {
    for (const char* v : r) ASSERT_EQ(server.AddItemValue(v), 1);
    ASSERT_EQ(server.AddLine(), 1);
  }
  CQdCookies cookies;
  ASSERT_EQ(cookies.AddCookies(12, "session-7"), 1);
  ASSERT_EQ(cookies.AddCookies(50, "not cached"), 1);
  ASSERT_EQ(server.SetReturn2(0, "ok", 2, &cookies, "P2"), 1);

  // Client: reads the answer with its cache bound.
  TestMessage reader(&dict, &cache);
  ASSERT_EQ(reader.CreateStructToRead(5, answer.data(), server.GetUsedBufferLen()), 0);
  EXPECT_EQ(reader.GetReturnNo(), 0);
  ASSERT_EQ(reader.GetLineCount(), 2);
  for (uint16_t i = 0; i < reader.GetLineCount(); ++i) {
    EXPECT_EQ(ReadField(reader, 60), rows[i][0]);
    EXPECT_EQ(reader.ExtractCacheField(), 1);
    reader.MoveNext();
  }
  EXPECT_EQ(Cached(cache, 12), "session-7");
  EXPECT_EQ(Cached(cache, 40), "s|2\r\n\\");  // the later row wins
  EXPECT_EQ(Cached(cache, 41), "");
  EXPECT_EQ(Cached(cache, 50), "<none>");

  // Client: the next request, its cache fields filled from the cache.
  Buffer request(256);
  TestMessage client(&dict, &cache);
  ASSERT_EQ(client.CreateStruct(4, request.data(), request.size()), 0);
  ASSERT_EQ(client.SetItemValue(50, "query"), 1);
  ASSERT_EQ(client.FillCacheAndAddLine(), 1);

  // Server: reads the request from the bytes passed on.
  std::string passed(request.data(), client.GetUsedBufferLen());
  TestMessage serving(&dict);
  ASSERT_EQ(serving.CreateStruct(4, &passed[0], uint32_t(passed.size())), 0);
  EXPECT_EQ(ReadField(serving, 50), "query");
  EXPECT_EQ(ReadField(serving, 12), "session-7");
  EXPECT_EQ(ReadField(serving, 40), "s|2\r\n\\");
  EXPECT_EQ(ReadField(serving, 41), "");
  EXPECT_EQ(serving.GetLineCount(), 0);
}

}  // namespace
