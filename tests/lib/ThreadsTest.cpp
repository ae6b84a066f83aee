// The load-time values are only read after load, so the codecs and g_LibraryCipher serve any
// number of threads at once without a lock, and a filled dictionary serves any number of
// message objects that only read it. Eight threads code values and write and read whole
// sessions (answers with coded items, cookies and the cache, mapped structures, a nested
// message) over one shared dictionary at the same time; each must get exactly what one thread
// alone gets. Under ThreadSanitizer (the tsan preset) any write to shared state during the run
// is also reported as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"

using vz::Base64Decode;
using vz::Base64Encode;
using vz::EscapeDecode;
using vz::EscapeEncode;
using vz::g_LibraryCipher;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 200;

// The coded forms of one value, one after the other, as a writer builds them (enciphered,
// Base64, escaped), and the value read back from them; empty on any refusal.
struct Coded {
  std::string escaped;
  std::string back;
};

Coded CodeValue(const std::string& value) {
  Coded out;
  std::vector<unsigned char> block((value.size() + 7) / 8 * 8 + 8, 0);
  std::copy(value.begin(), value.end(), block.begin());
  if (g_LibraryCipher.Encrypt(block.data(), static_cast<uint32_t>(block.size())) != 1) return out;
  std::vector<char> text(4 * (block.size() / 3 + 1) + 1);
  int t = Base64Encode(block.data(), static_cast<uint32_t>(block.size()), text.data(),
                       static_cast<int32_t>(text.size()));
  if (t < 0) return out;
  std::vector<char> escaped(2 * static_cast<size_t>(t) + 1);
  int e = EscapeEncode(reinterpret_cast<unsigned char*>(text.data()), static_cast<uint32_t>(t),
                       escaped.data(), static_cast<int32_t>(escaped.size()));
  if (e < 0) return out;
  out.escaped.assign(escaped.data(), static_cast<size_t>(e));

  std::vector<unsigned char> unescaped(static_cast<size_t>(e));
  int u = EscapeDecode(escaped.data(), e, unescaped.data(), e);
  std::vector<unsigned char> bytes(static_cast<size_t>(u > 0 ? u : 1));
  int b = Base64Decode(reinterpret_cast<char*>(unescaped.data()), u, bytes.data(),
                       static_cast<int32_t>(bytes.size()));
  if (b < 0 || g_LibraryCipher.Decrypt(bytes.data(), static_cast<uint32_t>(b)) != 1) return out;
  out.back.assign(reinterpret_cast<char*>(bytes.data()), value.size());
  return out;
}

std::string ValueOf(int thread, int round) {
  std::string v;
  for (int i = 0; i < (thread * 37 + round) % 300; ++i) {
    v += static_cast<char>((thread * 131 + round * 7 + i * 13) & 0xFF);
  }
  return v;
}

// Runs one session of a client against the example dictionary, each object its own: the login
// answer with coded items and cookies, the quote request filled from the cache, a quote answer
// of the mapped structure 7 read by displayed field numbers (an alias among them), and a
// request that carries a nested order message. Returns everything read, in order.
std::string Session(CQdDict2& dict, int thread, int round) {
  std::string log;
  auto note = [&log](const char* text) {
    log += text ? text : "<null>";
    log += '\n';
  };
  const std::string tag = std::to_string(thread) + "-" + std::to_string(round);
  const std::string session = "S" + tag + std::string(round % 40, 'x');
  std::vector<char> answer(4096), request(1024), quote(4096), order(512), carrier(4096);
  char out[1024];

  // The server's login answer.
  CQdCommon server(&dict);
  if (server.CreateStruct(5, answer.data(), 4096) != 0) return "no structure 5";
  server.InitBuffer();
  server.AddItemValue(("C" + tag).c_str(), 1);
  server.AddItemValue(session.c_str());
  server.AddItemValue("0012");
  server.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(tag.data()),
                            static_cast<uint16_t>(tag.size()), 1, 1);
  server.AddItemValue("\xD5\xC5\xC8\xFD|name");
  server.AddLine();
  CQdCookies cookies;
  cookies.AddCookies(101, session.c_str());
  cookies.AddCookies(105, "station");
  server.SetReturn2(0, "ok", 1, &cookies, tag.c_str());

  // The client reads it; the cookies and the cache fields of the row go to its cache.
  CQdCache cache;
  CQdCommon client(&dict, &cache);
  client.CreateStructToRead(5, answer.data(), server.GetUsedBufferLen());
  log += std::to_string(client.GetReturnNo()) + " " + std::to_string(client.GetLineCount());
  note(client.GetNextPageId(out, sizeof out));
  note(client.GetItemValueFromID(100, out, sizeof out, 1));
  note(client.GetItemValueFromID(106, out, sizeof out));
  unsigned char bytes[64];
  uint16_t length = 0;
  client.GetItemBinaryValueFromID(103, sizeof bytes, bytes, &length, 1, 1);
  log.append(reinterpret_cast<char*>(bytes), length);
  log += std::to_string(client.ExtractCacheField());

  // The quote request: two fields set, the cache fields filled from the cache.
  CQdCommon req(&dict, &cache);
  req.CreateStruct(6, request.data(), 1024);
  req.InitBuffer();
  req.SetItemValue(201, "600000");
  req.SetItemFlagValue(200, static_cast<uint8_t>(round));
  log += std::to_string(req.FillCacheAndAddLine());
  note(req.GetBufferAddress());

  // The quote answer of the mapped structure 7, read by displayed field number.
  CQdCommon q(&dict);
  q.CreateStruct(7, quote.data(), 4096);
  q.InitBuffer();
  for (int row = 0; row < 3; ++row) {
    const tagQDSTRUCT_INFO* info = q.GetStructInfo();
    for (uint16_t i = 0; info && i < info->wFieldNum; ++i) {
      q.SetItemLongValue(info->pwFieldID[i], thread * 1000 + round * 10 + row + i);
    }
    q.SetItemValue4X(201, tag.c_str(), 1);
    q.AddLine();
    q.MoveNext();
  }
  q.SetReturn(0, nullptr, 3);
  CQdCommon qr(&dict);
  qr.CreateStructToRead(7, quote.data(), q.GetUsedBufferLen());
  do {
    note(qr.GetItemValueFromID(2070, out, sizeof out));
    note(qr.GetItemValueFromID4X(201, out, sizeof out, 1));
    log += std::to_string(qr.GetItemLongValue(0)) + " ";
  } while (qr.MoveNext() && qr.GetLineAddress(0));

  // A request carrying a nested order message, read back into an object of its own.
  CQdCommon inner(&dict);
  inner.CreateStruct(8, order.data(), 512);
  inner.InitBuffer();
  inner.SetItemValue(201, "000001");
  inner.SetItemValue(303, tag.c_str());
  inner.AddLine();
  CQdCommon outer(&dict);
  outer.CreateStruct(16, carrier.data(), 4096);
  outer.InitBuffer();
  outer.AddItemValue(session.c_str());
  outer.AddItemValue("C");
  outer.AddItemValue("A");
  outer.AddItemQdCommonValue(&inner);
  outer.AddLine();
  CQdCommon nested(&dict);
  log += std::to_string(outer.GetItemQdCommonValue(&nested));
  note(nested.GetItemValueFromID(303, out, sizeof out, 0));
  outer.FreeQdCommonValue(&nested);
  return log;
}

TEST(Threads, MessagesOverOneSharedDictionaryServeEightThreadsAtOnce) {
  CQdDict2 dict;
  ASSERT_EQ(dict.ImportFromXML(VZ_SOURCE_DIR "/examples/quote-dict.xml"), 1);
  ASSERT_EQ(dict.LoadFieldsMapper(VZ_SOURCE_DIR "/examples/quote-mapper.xml", 1), 1);

  constexpr int kSessions = 40;
  std::vector<std::vector<std::string>> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kSessions; ++r) expected[t].push_back(Session(dict, t, r));
  }
  // The sessions really ran: the coded items, the cache, the alias and the nested message.
  ASSERT_NE(expected[3][7].find("C3-7\n"), std::string::npos) << expected[3][7];
  ASSERT_NE(expected[3][7].find("11S3-7xxxxxxx|7|600000|"), std::string::npos) << expected[3][7];
  ASSERT_NE(expected[3][7].find("3072\n"), std::string::npos) << expected[3][7];
  ASSERT_NE(expected[3][7].find(" 13-7\n"), std::string::npos) << expected[3][7];

  std::atomic<int> ready{0};
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int r = 0; r < kSessions; ++r) {
        if (Session(dict, t, r) != expected[t][r]) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(Threads, CodecsAndLibraryCipherServeEightThreadsAtOnce) {
  // What one thread alone gets.
  std::vector<std::vector<Coded>> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) expected[t].push_back(CodeValue(ValueOf(t, r)));
  }

  std::atomic<int> ready{0};
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // start together
      for (int r = 0; r < kRounds; ++r) {
        const std::string value = ValueOf(t, r);
        Coded got = CodeValue(value);
        if (got.escaped != expected[t][r].escaped || got.back != value) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
