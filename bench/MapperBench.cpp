// The field mapping at sizes that outside input can reach: loading a field-mapper file of 8,000
// to 65,000 entries, and reading the rows of a mapped structure whose mapping comes from an image
// with 65,534 other entries in front of it. Both must stay linear in the input's size: the
// per-entry cost of a load, and the per-item cost of a mapped read, the same at every size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Anchor.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tests/support/DictFixtures.h"

namespace {

using bench::TimeLoop;

// Fields 1 to 100 and structures 4 (fields 1 to 10) and 5 (fields 1 to 10).
void FillDict(CQdDict2& d) {
  std::vector<uint16_t> ten;
  for (uint16_t f = 1; f <= 10; ++f) ten.push_back(f);
  std::vector<uint16_t> ids;
  for (uint16_t f = 1; f <= 100; ++f) ids.push_back(f);
  std::vector<tagFIELDINFO> fields;
  for (uint16_t f : ids) fields.push_back(Field(f, "desc"));
  BuildDict(d, fields, {{4, ten}, {5, ten}});
}

// A field-mapper file of entries aliases of the dictionary's fields (numbers 101 and up), and
// the display order of structure 5; written once per size, removed at exit.
std::string MapperFile(int entries) {
  std::string x = "<?xml version=\"1.0\"?>\n<FielderMapper>\n  <NamesMapper>\n";
  for (int i = 0; i < entries; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "    <Mapper ID=\"%d\" As=\"%d\" Name=\"alias\"/>\n", 101 + i,
                  1 + i % 100);
    x += line;
  }
  x += "  </NamesMapper>\n  <OrdersMapper>\n    <Mapper ID=\"5\" Seq=\"10,9,8\"/>\n"
       "  </OrdersMapper>\n</FielderMapper>\n";
  char name[] = "/tmp/vz_bench_mapper_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0 || write(fd, x.data(), x.size()) != static_cast<ssize_t>(x.size())) {
    std::fprintf(stderr, "cannot write the mapper file\n");
    std::abort();
  }
  close(fd);
  static std::vector<std::string> files;
  if (files.empty())
    std::atexit([] {
      for (const std::string& f : files) std::remove(f.c_str());
    });
  files.push_back(name);
  return name;
}

void FileLoads() {
  for (int entries : {8000, 32000, 65000}) {
    const std::string name = "mapper/file_load/" + std::to_string(entries) + "_entries";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
      const std::string path = MapperFile(entries);
      CQdDict2 dict;
      FillDict(dict);
      int ok = 1;
      const double ns = TimeLoop(state, [&] { ok &= dict.LoadFieldsMapper(path.c_str(), 1); });
      if (!ok) state.SkipWithError("LoadFieldsMapper refused the file");
      state.counters["ns_per_entry"] = ns / entries;
    });
  }
}

// A dictionary image whose mapper block holds `others` field records and structures before the
// ones of structure 5 (displayed as 10, 9, 8, ...).
std::vector<unsigned char> ImageWithMapping(uint16_t others) {
  CQdDict2 dict;
  FillDict(dict);
  std::vector<tagFIELDINFO> records(others, Field(100, "other"));
  std::vector<MappedStruct> structs(others, MappedStruct{3, {1}, {0}});
  records.push_back(Field(10, "shown"));
  MappedStruct five{5, {}, {}};
  for (uint16_t c = 0; c < 10; ++c) {
    five.fields.push_back(static_cast<uint16_t>(10 - c));
    five.columns.push_back(static_cast<uint16_t>(9 - c));
  }
  structs.push_back(five);
  const std::vector<unsigned char> block = MapperBlock(dict, records, structs);
  std::vector<unsigned char> image(1 << 16);
  uint32_t used = 0;
  dict.ExportCommonSafe(image.data(), static_cast<uint32_t>(image.size()), used);
  image.resize(used + 8);  // version, build number and reserved value: 0
  image.insert(image.end(), block.begin(), block.end());
  return image;
}

void MappedReads() {
  for (uint16_t others : {uint16_t(0), uint16_t(65534)}) {
    const std::string name = "mapper/mapped_read_1000x10/" + std::to_string(others) + "_before";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
      const std::vector<unsigned char> image = ImageWithMapping(others);
      CQdDict2 dict;
      if (!dict.ImportCommon(image.data(), static_cast<uint32_t>(image.size()))) {
        state.SkipWithError("ImportCommon refused the image");
        return;
      }
      std::string text = "0|ok|1000|||\r\n";
      for (int r = 0; r < 1000; ++r) text += "a|bb|ccc|dddd|eeeee|ffffff|g|h|i|j|\r\n";
      CQdCommon msg(&dict);
      char out[64];
      const double ns = TimeLoop(state, [&] {
        msg.CreateStructToRead(5, &text[0], static_cast<uint32_t>(text.size()));
        for (int r = 0; r < 1000; ++r, msg.MoveNext()) {
          for (uint16_t c = 0; c < 10; ++c) benchmark::DoNotOptimize(msg.GetItemValue(c, out, 64));
          benchmark::DoNotOptimize(dict.GetFieldInfo(10));
        }
      });
      state.counters["ns_per_item"] = ns / 10000;
    });
  }
}

const int kRegistered = (FileLoads(), MappedReads(), 0);

}  // namespace
