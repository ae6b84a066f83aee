// qdtool's bulk commands, timed as the tool runs them (its message commands are linked here as
// objects, tools/qdtool's qdtool_core): msg decode of a capture of structure 11 of the shipped
// dictionary (10 columns, GBK names) in each form, --csv, the table and --json, with and without
// the field-mapper file, and msg answer of the same rows from CSV, at 10,000 and 300,000 rows.
// Each stands beside the library's own in-order read of the same capture in the same run
// (CreateStructToRead, GetItemValue of every column into 64 bytes, MoveNext), its anchor:
// "x_read" is the command's time over the read's, "us_per_row" its time per row. A command runs
// whole, dictionary file loaded, capture file read and output written (to /dev/null, standard
// output and error sent there while it runs); the CSV and the table keep the bytes (--raw), JSON
// is UTF-8.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/Anchor.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tools/qdtool/Tool.h"

namespace {

const std::string kDict = VZ_SOURCE_DIR "/examples/quote-dict.xml";
const std::string kMapper = VZ_SOURCE_DIR "/examples/quote-mapper.xml";

// Standard output and error go to /dev/null while it lives.
class Silenced {
 public:
  Silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~Silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  int out_, err_;
};

// A capture of rows rows and its rows as CSV, in files that go at the end of the run.
struct Files {
  std::string capture, csv;
  std::string text;  // the capture's bytes, for the library's read
  ~Files() {
    std::remove(capture.c_str());
    std::remove(csv.c_str());
  }
};

const Files& FilesOf(uint32_t rows) {
  static std::map<uint32_t, std::unique_ptr<Files>> made;
  std::unique_ptr<Files>& f = made[rows];
  if (f) return *f;
  f.reset(new Files);
  const std::string stem = "/tmp/vz-bench-" + std::to_string(getpid()) + "-" + std::to_string(rows);
  f->capture = stem + ".msg";
  f->csv = stem + ".csv";
  CQdDict2 dict;
  dict.ImportFromXML(kDict.c_str());
  std::string buffer(size_t(rows) * 128 + (1u << 20), '\0');
  CQdCommon m(&dict);
  m.CreateStruct(11, &buffer[0], static_cast<uint32_t>(buffer.size()));
  m.InitBuffer();
  char text[32];
  for (uint32_t i = 0; i < rows; ++i) {
    std::snprintf(text, sizeof text, "2024%09u", i);
    m.AddItemValue(text, 0);
    m.AddItemLongValue(static_cast<int32_t>(i % 2));
    std::snprintf(text, sizeof text, "%06u", 600000 + i % 1000);
    m.AddItemValue(text, 0);
    m.AddItemValue("\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", 0);  // 浦发银行
    m.AddItemValue(i % 2 ? "S" : "B", 0);
    m.AddItemValue("10.52", 0);
    m.AddItemLongValue(static_cast<int32_t>(100 * (i % 50)));
    m.AddItemLongValue(0);
    m.AddItemLongValue(8);
    m.AddItemLongValue(static_cast<int32_t>(93015 + i % 60));
    m.AddLine();
  }
  m.SetReturn2(0, "\xB2\xE9\xD1\xAF\xB3\xC9\xB9\xA6", static_cast<int32_t>(rows), nullptr, nullptr);
  f->text.assign(m.GetBufferAddress(), m.GetUsedBufferLen() - 1);
  if (FILE* out = std::fopen(f->capture.c_str(), "wb")) {
    std::fwrite(f->text.data(), 1, f->text.size(), out);
    std::fclose(out);
  }
  // The rows as msg answer reads them: msg decode --csv of the capture.
  std::fflush(stdout);
  const int saved = dup(1);
  const int csv = open(f->csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(csv, 1);
  close(csv);
  qdtool::MsgDecodeOptions o;
  o.dict = kDict;
  o.structID = 11;
  o.input = f->capture;
  o.csv = true;
  o.mode = qdtool::TextMode::kRaw;
  qdtool::MsgDecode(o);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return *f;
}

void Counters(benchmark::State& state, const std::string& anchor, double ns, uint32_t rows) {
  state.counters["us_per_row"] = ns / 1000.0 / rows;
  const auto found = bench::AnchorTimes().find(anchor);
  if (found != bench::AnchorTimes().end() && found->second > 0)
    state.counters["x_read"] = ns / found->second;
}

void ToolBenchmarks(uint32_t rows) {
  const std::string name = "tool/capture_" + std::to_string(rows);
  const std::string anchor = name + "/read_in_order";
  benchmark::RegisterBenchmark(anchor.c_str(), [=](benchmark::State& state) {
    const Files& f = FilesOf(rows);
    CQdDict2 dict;
    dict.ImportFromXML(kDict.c_str());
    std::string text = f.text;
    char value[64];
    const double ns = bench::TimeLoop(state, [&] {
      CQdCommon m(&dict);
      m.CreateStructToRead(11, &text[0], static_cast<uint32_t>(text.size()));
      const uint16_t columns = m.GetFieldNum();
      for (uint32_t r = 0; r < rows; ++r, m.MoveNext())
        for (uint16_t c = 0; c < columns; ++c) m.GetItemValue(c, value, sizeof value);
      benchmark::DoNotOptimize(value);
    });
    bench::RecordAnchor(state, anchor, ns);
    state.counters["us_per_row"] = ns / 1000.0 / rows;
  })->Unit(benchmark::kMillisecond);

  struct Form {
    const char* name;
    bool csv, json, mapped;
    qdtool::TextMode mode;
  } forms[] = {{"decode_csv", true, false, false, qdtool::TextMode::kRaw},
               {"decode_csv_mapped", true, false, true, qdtool::TextMode::kRaw},
               {"decode_table", false, false, false, qdtool::TextMode::kRaw},
               {"decode_table_mapped", false, false, true, qdtool::TextMode::kRaw},
               {"decode_json", false, true, false, qdtool::TextMode::kAuto},
               {"decode_json_mapped", false, true, true, qdtool::TextMode::kAuto}};
  for (const Form& form : forms) {
    benchmark::RegisterBenchmark((name + "/" + form.name).c_str(), [=](benchmark::State& state) {
      const Files& f = FilesOf(rows);
      qdtool::MsgDecodeOptions o;
      o.dict = kDict;
      if (form.mapped) o.mapper = kMapper;
      o.structID = 11;
      o.input = f.capture;
      o.csv = form.csv;
      o.json = form.json;
      o.mode = form.mode;
      Silenced quiet;
      const double ns = bench::TimeLoop(state, [&] { qdtool::MsgDecode(o); });
      Counters(state, anchor, ns, rows);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark((name + "/answer").c_str(), [=](benchmark::State& state) {
    const Files& f = FilesOf(rows);
    qdtool::MsgAnswerOptions o;
    o.dict = kDict;
    o.structID = 11;
    o.rows = f.csv;
    o.out = "/dev/null";
    o.force = true;
    o.input = qdtool::InputEncoding::kGbk;
    Silenced quiet;
    const double ns = bench::TimeLoop(state, [&] {
      qdtool::MsgAnswer(o);
      qdtool::ShowNotices();  // the warning of rows past 65,535, which main shows
    });
    Counters(state, anchor, ns, rows);
  })->Unit(benchmark::kMillisecond);
}

const int kRegistered = [] {
  ToolBenchmarks(10000);
  ToolBenchmarks(300000);
  return 0;
}();

}  // namespace
