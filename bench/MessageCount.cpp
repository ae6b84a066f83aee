// The instructions of the message hot path, counted instead of timed: on a shared machine a
// core's speed changes from one run to the next, an instruction count under callgrind does not.
// Runs one shape of the benchmark (the same dictionary, rows and request) inside a function
// named Count_*, which tools/message-instructions.sh gives callgrind as the only part to count.
//
//     vz_message_count write|column|field|set [20|200]
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/MessageShapes.h"

using namespace bench::shapes;

namespace {

constexpr uint32_t kRows = 1000;
constexpr int kRequests = 1000;

extern "C" __attribute__((noinline)) uint32_t Count_write(CQdCommon& m, CQdCookies& cookies,
                                                          std::vector<char>& buf, uint16_t answer,
                                                          uint16_t columns) {
  return WriteAnswer(m, cookies, buf, answer, kRows, columns);
}

extern "C" __attribute__((noinline)) uint32_t Count_read(char* text, uint32_t used, uint16_t answer,
                                                         uint16_t columns, bool byField) {
  CQdCommon m(&Dict().dict);
  m.CreateStructToRead(answer, text, used);
  return ReadAnswer(m, kRows, columns, byField);
}

extern "C" __attribute__((noinline)) uint32_t Count_set(CQdCommon& m, std::vector<char>& buf) {
  uint32_t used = 0;
  for (int i = 0; i < kRequests; ++i) used += SetRequest(m, buf);
  return used;
}

}  // namespace

int main(int argc, char** argv) {
  const char* shape = argc > 1 ? argv[1] : "";
  const bool wide = argc > 2 && std::strcmp(argv[2], "200") == 0;
  const uint16_t columns = wide ? 200 : 20;
  const uint16_t answer = wide ? 7 : 5;
  CQdCommon m(&Dict().dict);
  CQdCookies cookies;
  cookies.AddCookies(kFirstField + 1, "S123456");
  std::vector<char> buf(AnswerRoom(kRows, columns));
  Texts(kRows);
  uint32_t result = 0;
  if (std::strcmp(shape, "write") == 0) {
    result = Count_write(m, cookies, buf, answer, columns);
  } else if (std::strcmp(shape, "column") == 0 || std::strcmp(shape, "field") == 0) {
    const uint32_t used = WriteAnswer(m, cookies, buf, answer, kRows, columns);
    result = Count_read(buf.data(), used, answer, columns, shape[0] == 'f');
  } else if (std::strcmp(shape, "set") == 0) {
    std::vector<char> request(4096);
    result = Count_set(m, request);
  } else {
    std::fprintf(stderr, "usage: vz_message_count write|column|field|set [20|200]\n");
    return 2;
  }
  // Items counted: rows x columns, or 20 fields per request.
  const unsigned items = std::strcmp(shape, "set") == 0 ? 20u * kRequests : kRows * columns;
  std::printf("%u %u\n", items, result);
  return 0;
}
