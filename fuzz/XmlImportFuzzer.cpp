// The dictionary file and the field-mapper file over any bytes: the same input is imported as
// a dictionary file into a fresh dictionary (ImportFromXML) and loaded as a field-mapper file
// (LoadFieldsMapper) over a filled dictionary and over the one just imported. Whatever they
// accept is looked up, used by messages, and must survive the dictionary image unchanged. Both
// loads fail exactly when the XML reader refuses the bytes, or when, now and then, one of their
// allocations is made to fail (what a failed load leaves behind is usable), and the import's steps
// run on the parsed document agree with ImportFromXML's verdict.
//
// The loaders take a path: the input is handed over as an in-memory file (memfd).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "dict/QdDict2.h"
#include "dict/QdDictXml.h"
#include "fuzz/FuzzDict.h"
#include "fuzz/FuzzDictUse.h"
#include "fuzz/FuzzSupport.h"
#include "xml/XmlDocument.h"

using vz::CXmlDocument;

namespace {

// One in-memory file for the whole run, rewritten for each input.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("vz-fuzz-xml", 0)) {
    VZ_FUZZ_CHECK(fd_ >= 0);
    std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }
  const char* Hold(const uint8_t* data, size_t size) {
    VZ_FUZZ_CHECK(ftruncate(fd_, 0) == 0);
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      VZ_FUZZ_CHECK(n > 0);
      done += static_cast<size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  char path_[64];
};

// The image of d, imported into a fresh dictionary and exported again, is the same image.
void CheckImage(CQdDict2& d) {
  std::vector<unsigned char> image(1 << 16);  // larger dictionaries are left out of this check
  uint32_t used = 0;
  if (!d.ExportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used)) return;
  CQdDict2 copy;
  uint32_t read = 0;
  VZ_FUZZ_CHECK(copy.ImportCommonAndGetUsed(image.data(), used, read) == 1 && read == used);
  std::vector<unsigned char> again(used);
  uint32_t used2 = 0;
  VZ_FUZZ_CHECK(copy.ExportCommonAndGetUsed(again.data(), used, used2) == 1 && used2 == used);
  VZ_FUZZ_CHECK(SameBytes(again.data(), image.data(), used));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  static MemoryFile file;
  const char* path = file.Hold(data, size);

  CXmlDocument doc;
  const int parses = doc.LoadBuffer(reinterpret_cast<const char*>(data), int32_t(size));

  // As a dictionary file.
  CQdDict2 imported(0x0505, 5);
  MaybeFailAllocation failImport(data, size, 1, 512);
  const int r = imported.ImportFromXML(path);
  if (failImport.Disarm()) {
    // Memory that could not be had fails the import; what it left behind is usable.
    VZ_FUZZ_CHECK(r == 0);
    fuzzuse::Lookups(imported);
    fuzzuse::Messages(imported);
    return 0;
  }
  if (!parses) VZ_FUZZ_CHECK(r == 0 && imported.GetStructNum() == 0);
  // The import's steps on the parsed document (what qdtool's dict check reports) give the same
  // verdict and name a node at every fault that lies at one.
  if (parses) {
    CQdDict2 steps;
    const vz::DictFileOutcome out = vz::ImportDictFile(doc, steps);
    VZ_FUZZ_CHECK((out.fault == vz::DictFileFault::kNone) == (r == 1));
    VZ_FUZZ_CHECK(out.version == imported.GetVersion() && out.buildNo == imported.GetBuildNo());
    VZ_FUZZ_CHECK(out.fault == vz::DictFileFault::kNone ||
                  out.fault == vz::DictFileFault::kMemory ||
                  out.fault == vz::DictFileFault::kFieldsRefused ||
                  out.fault == vz::DictFileFault::kStructsRefused || out.node != nullptr);
  }
  fuzzuse::Lookups(imported);
  fuzzuse::Messages(imported);
  CheckImage(imported);

  // As a field-mapper file, over a filled dictionary and over the imported one.
  for (int enable = 0; enable < 2; ++enable) {
    CQdDict2 filled;
    fuzzdict::Fill(filled);
    MaybeFailAllocation failLoad(data, size, 2 + uint32_t(enable), 256);
    const int m = filled.LoadFieldsMapper(path, enable);
    if (failLoad.Disarm()) {
      // A refused allocation fails the load and leaves the mapping empty.
      VZ_FUZZ_CHECK(m == 0);
      fuzzuse::Lookups(filled);
      fuzzuse::Messages(filled);
      continue;
    }
    VZ_FUZZ_CHECK(m == parses);
    fuzzuse::Lookups(filled);
    fuzzuse::Messages(filled);
    CheckImage(filled);
  }
  VZ_FUZZ_CHECK(imported.LoadFieldsMapper(path, 1) == parses);
  fuzzuse::Lookups(imported);
  fuzzuse::Messages(imported);
  CheckImage(imported);
  return 0;
}
