// The common message on its hot path: an answer of rows x columns written (the AddItem family,
// AddLine, SetReturn2) and read back (CreateStructToRead, MoveNext, every item by column in
// order, or every item by field number in order), and a request of 20 fields set by field
// number. The anchor is QuickFIX, the FIX engine of many trading shops: the same values as one
// message per row, built with setField and serialized, then parsed back and every field read.
// The same answer at 10 times the rows and at 10 times the columns shows how the cost grows; the
// read of it through the message reader (pieces, each line checked) stands beside the reads.
// "heap" is the number of malloc calls per iteration.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Anchor.h"
#include "bench/FixAnchor.h"
#include "bench/Heap.h"
#include "bench/MessageShapes.h"
#include "common/MessageReader.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"

namespace {

using namespace bench::shapes;

void Counters(benchmark::State& state, double ns, uint64_t heapCalls, double items) {
  const double iterations = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  state.counters["ns_per_item"] = ns / items;
  state.counters["heap"] = static_cast<double>(heapCalls) / iterations;
}

// The value of column c of a row as text, for the anchor: what the library's writer turns the
// row's numbers into.
std::string RowValue(const RowTexts& t, uint32_t row, uint16_t c) {
  switch (c % 5) {
    case 0:
      return t.code;
    case 1:
      return kName;
    case 2:
      return std::to_string(static_cast<int32_t>(row * 100 + c));
    case 3:
      return std::to_string(static_cast<unsigned>(static_cast<uint8_t>(c)));
    default:
      return t.price;
  }
}

std::vector<std::vector<std::string>> FixValues(uint32_t rows, uint16_t columns) {
  const std::vector<RowTexts>& texts = Texts(rows);
  std::vector<std::vector<std::string>> values(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < columns; ++c) values[r].push_back(RowValue(texts[r], r, c));
  }
  return values;
}

void AnswerBenchmarks(const char* tag, uint16_t answer, uint32_t rows, uint16_t columns) {
  const std::string name = std::string("message/answer_") + tag;
  const double items = double(rows) * columns;
  benchmark::RegisterBenchmark((name + "_write/quickfix").c_str(), [=](benchmark::State& state) {
    const std::vector<std::vector<std::string>> values = FixValues(rows, columns);
    size_t bytes = 0;
    const double ns = bench::TimeLoop(state, [&] {
      const std::vector<std::string> text = bench::FixWrite(values);
      bytes = 0;
      for (const std::string& m : text) bytes += m.size();
      benchmark::DoNotOptimize(bytes);
    });
    bench::RecordAnchor(state, name + "_write", ns);
    state.counters["ns_per_item"] = ns / items;
    state.counters["bytes"] = static_cast<double>(bytes);
  });
  benchmark::RegisterBenchmark((name + "_write/library").c_str(), [=](benchmark::State& state) {
    CQdCommon m(&Dict().dict);
    CQdCookies cookies;
    cookies.AddCookies(kFirstField + 1, "S123456");
    std::vector<char> buf(AnswerRoom(rows, columns));
    Texts(rows);
    const uint64_t heap0 = bench::HeapCalls();
    const double ns =
        bench::TimeLoop(state, [&] { WriteAnswer(m, cookies, buf, answer, rows, columns); });
    Counters(state, ns, bench::HeapCalls() - heap0, items);
    state.counters["bytes"] = m.GetUsedBufferLen();
    bench::ReportVersus(state, name + "_write", ns);
  });
  // Parsing every message and reading every field, by its tag, in order.
  benchmark::RegisterBenchmark((name + "_read/quickfix").c_str(), [=](benchmark::State& state) {
    const std::vector<std::string> text = bench::FixWrite(FixValues(rows, columns));
    const double ns =
        bench::TimeLoop(state, [&] { benchmark::DoNotOptimize(bench::FixReadAll(text, columns)); });
    bench::RecordAnchor(state, name + "_read", ns);
    state.counters["ns_per_item"] = ns / items;
  });
  for (const bool byField : {false, true}) {
    const std::string side = byField ? "_read_field/library" : "_read_column/library";
    benchmark::RegisterBenchmark((name + side).c_str(), [=](benchmark::State& state) {
      CQdCommon w(&Dict().dict);
      CQdCookies cookies;
      std::vector<char> buf(AnswerRoom(rows, columns));
      const uint32_t used = WriteAnswer(w, cookies, buf, answer, rows, columns);
      const uint64_t heap0 = bench::HeapCalls();
      const double ns = bench::TimeLoop(state, [&] {
        CQdCommon m(&Dict().dict);
        m.CreateStructToRead(answer, buf.data(), used);
        const uint32_t sum = ReadAnswer(m, rows, columns, byField);
        benchmark::DoNotOptimize(sum);
      });
      Counters(state, ns, bench::HeapCalls() - heap0, items);
      bench::ReportVersus(state, name + "_read", ns);
    });
  }
  // The same answer through the message reader, as a file is read: pieces of 64 KiB, every line
  // checked, every item decoded into a room of 64 bytes (as the reads by column above).
  benchmark::RegisterBenchmark(
      (name + "_read_reader/library").c_str(), [=](benchmark::State& state) {
        CQdCommon w(&Dict().dict);
        CQdCookies cookies;
        std::vector<char> buf(AnswerRoom(rows, columns));
        const uint32_t used = WriteAnswer(w, cookies, buf, answer, rows, columns);
        const tagQDSTRUCT_INFO& structure = *Dict().dict.GetStructInfoNoMapping(answer);
        const uint64_t heap0 = bench::HeapCalls();
        const double ns = bench::TimeLoop(state, [&] {
          vz::CMessageReader reader(structure, vz::MessageKind::kAnswer);
          vz::LineView line;
          unsigned char out[64];
          uint32_t sum = 0, n = 0;
          auto take = [&] {
            while (reader.Next(&line)) {
              for (uint32_t k = 0; k < line.items; ++k) {
                vz::DecodeItem(line.Item(k), vz::kItemPlain, out, sizeof out, &n);
                sum += out[0];
              }
            }
          };
          for (uint32_t at = 0; at < used; at += 65536) {
            reader.Feed(buf.data() + at, used - at < 65536 ? used - at : 65536);
            take();
          }
          reader.Finish();
          take();
          benchmark::DoNotOptimize(sum);
        });
        Counters(state, ns, bench::HeapCalls() - heap0, items);
        bench::ReportVersus(state, name + "_read", ns);
      });
}

void RequestBenchmark() {
  benchmark::RegisterBenchmark("message/request_20_fields/set", [](benchmark::State& state) {
    CQdCommon m(&Dict().dict);
    std::vector<char> buf(4096);
    const uint64_t heap0 = bench::HeapCalls();
    const double ns = bench::TimeLoop(state, [&] { benchmark::DoNotOptimize(SetRequest(m, buf)); });
    Counters(state, ns, bench::HeapCalls() - heap0, 20);
  });
}

// One coded item (enciphered, Base64, escaped) of a value of that many bytes: the write path
// of a value that needs room of its own for its coded forms.
void CodedItemBenchmark(uint32_t size, const char* tag) {
  const std::string name = std::string("message/coded_item_") + tag + "/write";
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    CQdCommon m(&Dict().dict);
    std::vector<char> buf(8 * size + 4096);
    const std::string value(size, 'v');
    const uint64_t heap0 = bench::HeapCalls();
    const double ns = bench::TimeLoop(state, [&] {
      m.CreateStruct(5, buf.data(), static_cast<uint32_t>(buf.size()));
      m.InitBuffer();
      m.AddItemValue(value.c_str(), 1);
      benchmark::DoNotOptimize(m.GetUsedBufferLen());
    });
    Counters(state, ns, bench::HeapCalls() - heap0, 1);
  });
}

const int kRegistered =
    (AnswerBenchmarks("1000x20", 5, 1000, 20), AnswerBenchmarks("10000x20", 5, 10000, 20),
     AnswerBenchmarks("1000x200", 7, 1000, 200), RequestBenchmark(),
     CodedItemBenchmark(256, "256B"), CodedItemBenchmark(2048, "2KiB"),
     CodedItemBenchmark(4096, "4KiB"), 0);

}  // namespace
