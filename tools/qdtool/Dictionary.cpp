// Loading dictionaries (dictionary file or image, told apart by content) and reading the full
// image back into plain tables. The image is the library's exchange format for dictionaries, so
// it is the one public way to see every field record, including those no structure lists.
#include <cstring>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

uint16_t Load16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t Load32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(Load16(b, at)) | static_cast<uint32_t>(Load16(b, at + 2)) << 16;
}

// Reads count field records at pos; refuses when they do not fit.
void ReadRecords(const std::string& b, size_t& pos, std::vector<tagFIELDINFO>& out) {
  if (pos + 2 > b.size()) throw ToolError("malformed dictionary image: field count cut off");
  const uint16_t count = Load16(b, pos);
  pos += 2;
  if (pos + 35ull * count > b.size())
    throw ToolError("malformed dictionary image: records cut off");
  out.resize(count);
  for (uint16_t i = 0; i < count; ++i) std::memcpy(&out[i], b.data() + pos + 35ull * i, 35);
  pos += 35ull * count;
}

std::vector<uint16_t> ReadNumbers(const std::string& b, size_t& pos, uint16_t count) {
  if (pos + 2ull * count > b.size()) throw ToolError("malformed dictionary image: list cut off");
  std::vector<uint16_t> out(count);
  for (uint16_t i = 0; i < count; ++i) out[i] = Load16(b, pos + 2ull * i);
  pos += 2ull * count;
  return out;
}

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

std::unique_ptr<CQdDict2> LoadDictionary(const std::string& path, const std::string& mapperPath) {
  const std::string bytes = ReadInput(path, true);
  std::unique_ptr<CQdDict2> dict(new CQdDict2());
  if (LooksLikeXml(bytes)) {
    if (dict->ImportFromXML(path.c_str()) != 1) {
      // The reason in the words of dict check, so that every command names the same line.
      size_t line = 0;
      std::string why;
      if (ExplainDictFileRefusal(bytes, &line, &why))
        throw ToolError(Format("%s:%zu: refused: %s", path.c_str(), line, why.c_str()));
      throw ToolError(
          Format("%s: refused by the library (the tool's reading finds no reason)", path.c_str()));
    }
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
  DictImage image;
  size_t pos = 0;
  ReadRecords(b, pos, image.fields);
  if (pos + 2 > b.size()) throw ToolError("malformed dictionary image: structure count cut off");
  const uint16_t structs = Load16(b, pos);
  pos += 2;
  for (uint16_t i = 0; i < structs; ++i) {
    if (pos + 4 > b.size()) throw ToolError("malformed dictionary image: structure cut off");
    ImageStruct s;
    const uint16_t n = Load16(b, pos);
    s.id = Load16(b, pos + 2);
    pos += 4;
    s.fields = ReadNumbers(b, pos, n);
    image.structs.push_back(s);
  }
  if (pos + 8 > b.size()) return image;  // a base image (or a cut trailer): no mapping
  image.version = Load16(b, pos);
  image.buildNo = Load16(b, pos + 2);
  image.reserved = Load32(b, pos + 4);
  pos += 8;
  ReadRecords(b, pos, image.mappedFields);
  if (pos + 2 > b.size()) throw ToolError("malformed dictionary image: mapper block cut off");
  const uint16_t mapped = Load16(b, pos);
  pos += 2;
  for (uint16_t i = 0; i < mapped; ++i) {
    if (pos + 4 > b.size()) throw ToolError("malformed dictionary image: mapped structure cut off");
    ImageMappedStruct s;
    const uint16_t n = Load16(b, pos);
    s.id = Load16(b, pos + 2);
    pos += 4;
    s.fields = ReadNumbers(b, pos, n);
    s.columns = ReadNumbers(b, pos, n);
    image.mappedStructs.push_back(s);
  }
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
