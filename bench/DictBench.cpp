// The dictionary: importing a dictionary file of 8,192 fields and 1,000 sessions beside
// libxml2's xmlReadMemory of the same bytes (parsing alone, to a tree), and the image of that
// dictionary exported and imported.
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Anchor.h"
#include "bench/Data.h"
#include "dict/QdDict2.h"

namespace {

using bench::RecordAnchor;
using bench::ReportVersus;
using bench::TimeLoop;

// The benchmark names below spell out both counts, so a change here must be made in those names
// too.
constexpr int kFields = 8192;
constexpr int kSessions = 1000;

// The file: types, alignments, 8,192 fields with GBK descriptions, and 1,000 sessions whose
// request lists 10 fields and whose response lists 20, drawn from the whole field list.
std::string DictionaryText() {
  // The bytes of the field descriptions further down are GBK, which is why the declaration names
  // gb2312 and not UTF-8.
  std::string x = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<root>\n";
  x += "  <version>3.12</version>\n  <buildno>20517</buildno>\n  <types>\n";
  const char* types[] = {"char", "string", "int", "long", "float", "double", "binary"};
  for (int t = 0; t < 7; ++t) {
    x += "    <type id=\"" + std::to_string(t + 1) + "\" name=\"" + types[t] + "\"/>\n";
  }
  x += "  </types>\n  <aligns>\n    <align id=\"1\" name=\"left\"/>\n"
       "    <align id=\"2\" name=\"right\"/>\n  </aligns>\n  <fields>\n";
  // Ids count from 1 and names from 0: f = 50 gives id 51, field_0050, type string, width 10 and
  // cache 1. Each line stays well below the 200 bytes of the buffer, beyond which snprintf would
  // cut it.
  for (int f = 0; f < kFields; ++f) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "    <field id=\"%d\" name=\"field_%04d\" desc=\"\xD7\xD6\xB6\xCE%d\" "
                  "type=\"%s\" align=\"left\" width=\"%d\" visible=\"1\" cache=\"%d\"/>\n",
                  f + 1, f, f, types[f % 7], 8 + f % 24, f % 50 == 0);
    x += line;
  }
  x += "  </fields>\n  <sessions>\n";
  // The fixed seed makes every call return the same text, on which the byte counts in ImportPair
  // rely.
  bench::Lcg rng(5);
  for (int s = 0; s < kSessions; ++s) {
    x += "    <session name=\"s" + std::to_string(s) + "\">\n";
    for (int half = 0; half < 2; ++half) {
      // Requests get the even ids and responses the odd ones: session 0 has 4 and 5, session 999
      // has 2002 and 2003.
      const int id = 4 + 2 * s + half;
      x += half ? "      <response id=\"" : "      <request id=\"";
      x += std::to_string(id) + "\">\n";
      for (int k = 0; k < (half ? 20 : 10); ++k) {
        char name[32];
        // Fields are drawn with replacement, so a list may name the same field twice.
        std::snprintf(name, sizeof name, "        <field_%04u/>\n", rng.Below(kFields));
        x += name;
      }
      x += half ? "      </response>\n" : "      </request>\n";
    }
    x += "    </session>\n";
  }
  x += "  </sessions>\n</root>\n";
  return x;
}

// The file on disk for ImportFromXML, which reads it by path; removed at exit.
const std::string& DictionaryFile() {
  // The initialiser runs on the first call only, so all benchmarks share one file.
  static const std::string path = [] {
    char name[] = "/tmp/vz_bench_dict_XXXXXX";
    // mkstemp overwrites the X characters with the real name, so the array must be writable.
    const int fd = mkstemp(name);
    const std::string text = DictionaryText();
    // A short write counts as a failure too, since a truncated file would not be the dictionary
    // being measured.
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::fprintf(stderr, "cannot write the dictionary file\n");
      std::abort();
    }
    close(fd);
    // The exit handler cannot capture, so the name is static. It is built before atexit is called,
    // hence the handler runs before it is destroyed.
    static std::string keep = name;
    std::atexit([] { std::remove(keep.c_str()); });
    return keep;
  }();
  return path;
}

void ImportPair() {
  const std::string pair = "dict/import_8192_fields_1000_sessions";
  benchmark::RegisterBenchmark((pair + "/libxml2").c_str(), [=](benchmark::State& state) {
    const std::string text = DictionaryText();
    // Freeing the tree is part of the timed work, as is destroying the dictionary on the library's
    // side.
    const double ns = TimeLoop(state, [&] {
      xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "dict.xml", nullptr,
                                    XML_PARSE_NONET);
      benchmark::DoNotOptimize(doc);
      xmlFreeDoc(doc);
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    RecordAnchor(state, pair, ns);
  });
  benchmark::RegisterBenchmark((pair + "/library").c_str(), [=](benchmark::State& state) {
    // Fetched before the loop, so that writing the file is not timed.
    const std::string& path = DictionaryFile();
    const size_t bytes = DictionaryText().size();
    int ok = 1;
    const double ns = TimeLoop(state, [&] {
      CQdDict2 dict;
      // One import whose return lacks the lowest bit clears ok for good, and the run is then
      // marked as failed after the loop.
      ok &= dict.ImportFromXML(path.c_str());
    });
    if (!ok) state.SkipWithError("ImportFromXML refused the file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    ReportVersus(state, pair, ns);
  });
}

// These two have no anchor, so the time TimeLoop returns is dropped and no ratio is set.
void ImagePair() {
  benchmark::RegisterBenchmark(
      "dict/image_8192_fields_1000_sessions/export", [](benchmark::State& state) {
        CQdDict2 dict;
        dict.ImportFromXML(DictionaryFile().c_str());
        std::vector<unsigned char> image(4 << 20);
        uint32_t size = 0;
        TimeLoop(state, [&] {
          // Set to the full room of 4 MiB again before every call; what it holds after the last
          // one is reported as image_bytes.
          size = static_cast<uint32_t>(image.size());
          benchmark::DoNotOptimize(dict.ExportCommon(image.data(), size));
        });
        state.counters["image_bytes"] = size;
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
      });
  benchmark::RegisterBenchmark(
      "dict/image_8192_fields_1000_sessions/import", [](benchmark::State& state) {
        CQdDict2 source;
        source.ImportFromXML(DictionaryFile().c_str());
        std::vector<unsigned char> image(4 << 20);
        uint32_t size = static_cast<uint32_t>(image.size());
        source.ExportCommon(image.data(), size);
        int ok = 1;
        TimeLoop(state, [&] {
          // A new dictionary per iteration, so each import starts from an empty one.
          CQdDict2 dict;
          ok &= dict.ImportCommon(image.data(), size);
        });
        if (!ok) state.SkipWithError("ImportCommon refused the image");
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
      });
}

// Registers the import pair first, then the image benchmarks, during static initialisation.
const int kRegistered = (ImportPair(), ImagePair(), 0);

}  // namespace
