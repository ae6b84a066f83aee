// The load-time values are only read after load, so the codecs and g_LibraryCipher serve any
// number of threads at once without a lock. Eight threads code the same values at the same
// time; each must get exactly what one thread alone gets. Under ThreadSanitizer (the tsan
// preset) any write to shared state during the run is also reported as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"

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
