// Nanoseconds per item of the message shapes, timed through the built shared library with the
// standard clock only, so that the same program is built natively and by the mingw preset (where
// it links VIVozuZar.dll and runs under Wine): tools/message-wine-ratio.sh runs both in one go and
// prints the ratio. The shapes are those of MessageCount.cpp: an answer of 1,000 rows x 20
// columns written, read back in column order and read back by field number.
//
//     vz_message_timing [rounds]
//
// Each shape runs rounds times (default 15) over enough passes to take about 20 ms; the figure is
// the fastest round, the one least disturbed by the rest of a shared machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/MessageShapes.h"

using namespace bench::shapes;

namespace {

constexpr uint32_t kRows = 1000;
constexpr uint16_t kColumns = 20;
constexpr uint16_t kAnswer = 5;
constexpr double kItems = double(kRows) * kColumns;

// A result that the compiler cannot drop.
volatile uint32_t g_sink = 0;

// The fastest of rounds rounds of passes runs of one pass, in nanoseconds per item.
template <class Pass>
double Fastest(int rounds, int passes, Pass pass) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t sum = 0;
    for (int p = 0; p < passes; ++p) sum += pass();
    const auto stop = std::chrono::steady_clock::now();
    g_sink = g_sink + sum;
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
    if (ns < best) best = ns;
  }
  return best / passes / kItems;
}

// Passes of pass that take about 20 ms, from one timed pass.
template <class Pass>
int PassesFor(Pass pass) {
  const auto start = std::chrono::steady_clock::now();
  g_sink = g_sink + pass();
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double passes = 20e6 / (ns > 1 ? ns : 1);
  return passes < 1 ? 1 : passes > 1000 ? 1000 : static_cast<int>(passes);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: vz_message_timing [rounds]\n");
    return 2;
  }
  CQdCommon writer(&Dict().dict);
  CQdCookies cookies;
  cookies.AddCookies(kFirstField + 1, "S123456");
  std::vector<char> buf(AnswerRoom(kRows, kColumns));
  Texts(kRows);
  auto write = [&] { return WriteAnswer(writer, cookies, buf, kAnswer, kRows, kColumns); };
  const uint32_t used = write();
  std::vector<char> text(buf.begin(), buf.begin() + used);
  auto read = [&](bool byField) {
    CQdCommon m(&Dict().dict);
    m.CreateStructToRead(kAnswer, text.data(), used);
    return ReadAnswer(m, kRows, kColumns, byField);
  };
  auto column = [&] { return read(false); };
  auto field = [&] { return read(true); };
  std::printf("write %.2f\n", Fastest(rounds, PassesFor(write), write));
  std::printf("column %.2f\n", Fastest(rounds, PassesFor(column), column));
  std::printf("field %.2f\n", Fastest(rounds, PassesFor(field), field));
  return 0;
}
