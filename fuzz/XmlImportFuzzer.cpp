// The dictionary file and the field-mapper file over any bytes: the same input is imported as
// a dictionary file into a fresh dictionary (ImportFromXML) and loaded as a field-mapper file
// (LoadFieldsMapper) over a filled dictionary and over the one just imported. Whatever they
// accept is looked up, used by messages, and must survive the dictionary image unchanged. Both
// loads fail exactly when the XML reader refuses the bytes, or when, now and then, one of their
// allocations is made to fail (what a failed load leaves behind is usable), and the import's steps
// run on the parsed document agree with ImportFromXML's verdict.
//
// What the import builds is held to what the XML reader's tree says the file holds, read here by
// the file's grammar and nothing of the import's code: the import accepts the file exactly when
// no rule of that grammar refuses it, and then holds every field record and every structure with
// its list, in file order; the build number is read in any case.
//
// The loaders take a path: the input is handed over as an in-memory file (memfd).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/Decimal.h"
#include "dict/DictFileGrammar.h"
#include "dict/QdDict2.h"
#include "dict/QdDictXml.h"
#include "fuzz/FuzzDict.h"
#include "fuzz/FuzzDictUse.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/DictFixtures.h"
#include "xml/XmlDocument.h"

using vz::CXmlDocument;
using vz::CXmlNode;
using vz::NameEquals;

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

// ---- what the file holds, by its grammar ----

// What a dictionary file holds, or that the import must refuse it.
struct FileContent {
  bool refused = false;
  uint16_t buildNo = 0;
  std::vector<tagFIELDINFO> fields;  // in file order
  std::vector<const char*> names;    // beside fields: the name a session refers to a field by
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> structs;  // requests, responses
};

// A missing attribute counts as an empty text.
const char* Attrib(const CXmlDocument& doc, const CXmlNode* n, const char* name) {
  const char* v = doc.GetAttrib(n, name);
  return v ? v : "";
}

// The entries of a list: the node at its path and every sibling after it, of the entry's name
// and of the given form.
std::vector<const CXmlNode*> Entries(const CXmlDocument& doc, vz::DictFileList list, int32_t form) {
  std::vector<const CXmlNode*> entries;
  for (const CXmlNode* n = doc.SelectNode(list.path); n; n = doc.GetNextSibling(n)) {
    if (n->type == form && NameEquals(n->name, list.entry)) entries.push_back(n);
  }
  return entries;
}

// A type or alignment list: name -> code, the first entry of a name winning.
using Codes = std::vector<std::pair<const char*, uint8_t>>;

bool ReadCodes(const CXmlDocument& doc, vz::DictFileList list, Codes& codes) {
  const std::vector<const CXmlNode*> entries = Entries(doc, list, vz::XML_NODE_EMPTY);
  if (entries.size() > size_t(vz::kDictMaxCodes)) return false;
  for (const CXmlNode* n : entries) {
    codes.emplace_back(Attrib(doc, n, "name"),
                       static_cast<uint8_t>(vz::ParseDecimal(doc.GetAttrib(n, "id"))));
  }
  return true;
}

// 0 for a missing attribute or a name no entry has.
uint8_t CodeOf(const Codes& codes, const char* name) {
  if (!name) return 0;
  for (const auto& c : codes) {
    if (NameEquals(c.first, name)) return c.second;
  }
  return 0;
}

tagFIELDINFO FieldRecord(const CXmlDocument& doc, const CXmlNode* n, const Codes& types,
                         const Codes& aligns) {
  tagFIELDINFO f;
  std::memset(&f, 0, sizeof f);
  f.wFieldID = static_cast<uint16_t>(vz::ParseDecimal(doc.GetAttrib(n, "id")));
  f.byType = CodeOf(types, doc.GetAttrib(n, "type"));
  f.byAlign = CodeOf(aligns, doc.GetAttrib(n, "align"));
  f.wWidth = static_cast<uint16_t>(vz::ParseDecimal(doc.GetAttrib(n, "width")));
  const char* desc = Attrib(doc, n, "desc");
  std::memcpy(f.szDesc, desc, std::min(std::strlen(desc), vz::kDictDescBytes));
  f.byVisible = static_cast<uint8_t>(vz::ParseDecimal(doc.GetAttrib(n, "visible")));
  f.byCache = static_cast<uint8_t>(vz::ParseDecimal(doc.GetAttrib(n, "cache")));
  return f;
}

// The list of a request or response: each child, whatever its kind, names the first field of
// that name. False when a child names none or a field numbered 0, or the list is empty or long.
bool ReadList(const CXmlDocument& doc, const CXmlNode* e, const FileContent& file,
              std::vector<uint16_t>& list) {
  for (const CXmlNode* c = doc.GetFirstChild(e); c; c = doc.GetNextSibling(c)) {
    if (list.size() == size_t(vz::kDictMaxListFields)) return false;
    size_t k = 0;
    while (k < file.names.size() && !NameEquals(file.names[k], c->name)) ++k;
    if (k == file.names.size()) return false;
    const uint16_t id = file.fields[k].wFieldID;  // a copy: the member is unaligned
    if (id == 0) return false;
    list.push_back(id);
  }
  return !list.empty();
}

// The structures: per session (an element with content), its request, then its response, each
// the first child of that name. A number that is 0, 2 or less, or taken already, refuses.
bool ReadStructs(const CXmlDocument& doc, FileContent& file) {
  std::vector<const CXmlNode*> parts;
  for (const CXmlNode* s : Entries(doc, vz::kDictSessions, vz::XML_NODE_ELEMENT)) {
    for (const char* part : vz::kDictSessionParts) {
      if (const CXmlNode* e = doc.FindChild(s, part)) parts.push_back(e);
    }
  }
  if (parts.size() > size_t(vz::kDictMaxStructs)) return false;
  for (const CXmlNode* e : parts) {
    const uint16_t id = static_cast<uint16_t>(vz::ParseDecimal(doc.GetAttrib(e, "id")));
    if (id <= 2) return false;
    for (const auto& earlier : file.structs) {
      if (earlier.first == id) return false;
    }
    file.structs.emplace_back(id, std::vector<uint16_t>());
    if (!ReadList(doc, e, file, file.structs.back().second)) return false;
  }
  return true;
}

FileContent ReadFile(const CXmlDocument& doc) {
  FileContent file;
  if (const char* build = doc.GetTextByPath(vz::kDictBuildNoPath)) {
    file.buildNo = static_cast<uint16_t>(vz::ParseDecimal(build));
  }
  Codes types, aligns;
  const std::vector<const CXmlNode*> fields = Entries(doc, vz::kDictFields, vz::XML_NODE_EMPTY);
  file.refused = !ReadCodes(doc, vz::kDictTypes, types) ||
                 !ReadCodes(doc, vz::kDictAligns, aligns) ||
                 fields.size() > size_t(vz::kDictMaxFields);
  if (file.refused) return file;
  for (const CXmlNode* n : fields) {
    file.fields.push_back(FieldRecord(doc, n, types, aligns));
    file.names.push_back(Attrib(doc, n, "name"));
  }
  file.refused = !ReadStructs(doc, file);
  return file;
}

// The dictionary an accepted file was imported into holds what the file says, in file order.
void CheckContent(const TestDict& d, const FileContent& file) {
  VZ_FUZZ_CHECK(d.FieldCount() == file.fields.size());
  for (size_t i = 0; i < file.fields.size(); ++i) {
    VZ_FUZZ_CHECK(SameBytes(&d.FieldTable()[i], &file.fields[i], sizeof(tagFIELDINFO)));
  }
  VZ_FUZZ_CHECK(d.GetStructNum() == file.structs.size());
  for (size_t i = 0; i < file.structs.size(); ++i) {
    VZ_FUZZ_CHECK(d.GetStructID(static_cast<uint16_t>(i)) == file.structs[i].first);
    VZ_FUZZ_CHECK(d.List(file.structs[i].first) == file.structs[i].second);
  }
}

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
  TestDict imported(0x0505, 5);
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
  if (parses) {
    const FileContent content = ReadFile(doc);
    VZ_FUZZ_CHECK(content.refused == (r == 0));
    VZ_FUZZ_CHECK(imported.GetBuildNo() == content.buildNo);
    if (r == 1) CheckContent(imported, content);
  }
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
