// Loading dictionaries (dictionary file or image, told apart by content) and reading the full
// image back into plain tables. The image is the library's exchange format for dictionaries, so
// it is the one public way to see every field record, including those no structure lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Tool.h"
#include "dict/DictFileRefusal.h"
#include "dict/FieldRecordImage.h"

namespace qdtool {

namespace {

// The image's parts are read with the library's own readers (dict/FieldRecordImage.h), so the
// tool's view of an image is the library's.
struct ImageReader {
  const unsigned char* in;
  uint32_t size;
  uint64_t at = 0;

  [[noreturn]] void Cut(const char* part) const {
    throw ToolError(Format("malformed dictionary image: %s cut off at offset %llu of %u bytes",
                           part, static_cast<unsigned long long>(at), size));
  }

  uint16_t Number(const char* part) {
    if (at + 2 > size) Cut(part);
    const uint16_t v = vz::LoadU16(in + at);
    at += 2;
    return v;
  }

  std::vector<tagFIELDINFO> Records(const char* part) {
    tagFIELDINFO* table = nullptr;
    uint16_t count = 0;
    const uint64_t from = at;
    const bool read = vz::LoadFieldTable(in, size, at, table, count);
    std::unique_ptr<tagFIELDINFO[]> owned(table);
    if (!read) {
      at = from;
      Cut(part);
    }
    return std::vector<tagFIELDINFO>(table, table + count);
  }

  // A structure entry with `arrays` arrays of numbers; the arrays are returned one after another.
  std::vector<uint16_t> Entry(uint16_t& id, uint32_t arrays, const char* part) {
    uint16_t n = 0;
    if (!vz::LoadStructHead(in, size, at, n, id, arrays)) Cut(part);
    std::vector<uint16_t> numbers(size_t(n) * arrays);
    vz::LoadU16Array(in + at, numbers.data(), n * arrays);
    at += 2ull * n * arrays;
    return numbers;
  }
};

}  // namespace

bool LooksLikeXml(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  if (i + 1 >= bytes.size() || bytes[i] != '<') return false;
  const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
  // An image begins with its field count: a count whose low byte is '<' is followed by its
  // high byte, which is no letter for any count below 16,640.
  return next == '?' || next == '!' || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
}

std::string TakeReport(char* report) {
  if (report == nullptr) throw std::bad_alloc();
  const std::string out(report);
  std::free(report);
  return out;
}

std::unique_ptr<CQdDict2> LoadDictionary(const std::string& path, const std::string& mapperPath) {
  const std::string bytes = ReadInput(path, true);
  std::unique_ptr<CQdDict2> dict(new CQdDict2());
  if (LooksLikeXml(bytes)) {
    // The reason in the words of dict check, so that every command names the same line.
    if (dict->ImportFromXML(path.c_str()) != 1)
      throw ToolError(TakeReport(vz::ExplainDictFileText(path.c_str(), bytes.data(), bytes.size(),
                                                         "the tool's reading finds no reason")));
  } else {
    const uint64_t size = bytes.size();
    if (size >> 32) throw ToolError(path + ": too large for an image");
    uint32_t used = 0;
    if (bytes.empty() ||
        dict->ImportCommonAndGetUsed(bytes.data(), static_cast<uint32_t>(bytes.size()), used) != 1)
      throw ToolError(
          Format("%s is neither a dictionary file nor an image the library accepts", path.c_str()));
    if (used != bytes.size())
      throw ToolError(Format("%s: %zu bytes follow the image's end at offset %u", path.c_str(),
                             bytes.size() - used, used));
  }
  if (!mapperPath.empty()) {
    ReadInput(mapperPath, true);  // refuses with the reason
    if (dict->LoadFieldsMapper(mapperPath.c_str(), 1) != 1)
      throw ToolError(
          Format("the library could not read the field-mapper file %s", mapperPath.c_str()));
  }
  return dict;
}

std::string ExportImage(const CQdDict2& dict) {
  for (uint32_t size = 1u << 16; size != 0 && size <= (1u << 30); size <<= 1) {
    std::string buffer(size, '\0');
    uint32_t used = 0;
    if (dict.ExportCommonAndGetUsed(&buffer[0], size, used) == 1) {
      buffer.resize(used);
      return buffer;
    }
  }
  throw ToolError("the library did not export the dictionary image");
}

DictImage ParseImage(const std::string& b) {
  if (uint64_t(b.size()) >> 32) throw ToolError("malformed dictionary image: 4 GiB or more");
  ImageReader r{reinterpret_cast<const unsigned char*>(b.data()), static_cast<uint32_t>(b.size())};
  DictImage image;
  image.fields = r.Records("field records");
  const uint16_t structs = r.Number("structure count");
  for (uint16_t i = 0; i < structs; ++i) {
    ImageStruct s;
    s.fields = r.Entry(s.id, 1, "structure entry");
    image.structs.push_back(s);
  }
  image.baseBytes = r.at;
  // A base image, or one cut inside its trailer, has no mapping; what it lacks stays 0.
  image.trailerBytes = static_cast<uint32_t>(std::min<uint64_t>(8, r.size - r.at));
  if (image.trailerBytes >= 2) image.version = vz::LoadU16(r.in + r.at);
  if (image.trailerBytes >= 4) image.buildNo = vz::LoadU16(r.in + r.at + 2);
  if (image.trailerBytes < 8) {
    image.used = r.at + image.trailerBytes;
    return image;
  }
  image.reserved = vz::LoadU32(r.in + r.at + 4);
  r.at += 8;
  image.hasMapping = true;
  image.mappedFields = r.Records("mapped field records");
  const uint16_t mapped = r.Number("mapped structure count");
  for (uint16_t i = 0; i < mapped; ++i) {
    ImageMappedStruct s;
    std::vector<uint16_t> both = r.Entry(s.id, 2, "mapped structure entry");
    s.fields.assign(both.begin(), both.begin() + both.size() / 2);
    s.columns.assign(both.begin() + both.size() / 2, both.end());
    image.mappedStructs.push_back(s);
  }
  image.used = r.at;
  return image;
}

std::string VersionText(uint16_t version) {
  return Format("%u.%02u", version >> 8, version & 0xFF);
}

std::string Description(const tagFIELDINFO& info) {
  const char* desc = info.szDesc;
  return std::string(desc, strnlen(desc, sizeof info.szDesc));
}

}  // namespace qdtool
