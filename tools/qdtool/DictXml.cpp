// dict export (the full image of a dictionary) and dict xml (a dictionary file from an image).
//
// A dictionary file names fields, not numbers, inside its sessions, and holds no field mapping,
// no reserved value and no reserved record bytes. dict xml therefore makes names up ("f" and the
// field number, with a suffix for a number that appears twice), writes one session per structure
// (or per request and its answer when they stand together in the table) so that the structures
// import in the order of the image, and warns on standard error about what a dictionary file
// cannot carry. It refuses what would not import at all: a structure without a list, a structure
// numbered 2 or less, a number used twice, a list naming a field the table lacks, the limits of
// the import, and a description holding both quote characters.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Tool.h"
#include "dict/DictFileGrammar.h"

namespace qdtool {

namespace {

void Warn(const std::string& text) {
  Notice("warning: " + text);
}

// The version as a text that the import turns back into the same major and minor. The import
// truncates (value - major) * 100 in double precision, so "2.01" reads as 2.00; such a minor is
// written with a trailing 5 ("2.015"), which keeps the product above the whole number.
std::string VersionForFile(uint16_t version) {
  const unsigned major = version >> 8;
  unsigned minor = version & 0xFF;
  if (minor > 99) {
    Warn(Format("version %s: a dictionary file holds minor versions up to 99; written as %u.99",
                VersionText(version).c_str(), major));
    minor = 99;
  }
  const std::string plain = Format("%u.%02u", major, minor);
  const double v = strtod(plain.c_str(), nullptr);
  const unsigned m = static_cast<unsigned>(v);
  const unsigned n = static_cast<unsigned>((v - m) * 100);
  return m == major && n == minor ? plain : plain + "5";
}

std::string Attribute(const char* name, const std::string& value, uint16_t field) {
  const bool dq = value.find('"') != std::string::npos, sq = value.find('\'') != std::string::npos;
  if (dq && sq)
    throw ToolError(
        Format("field %u: the description holds both quote characters, which no "
               "attribute of a dictionary file can carry",
               field));
  const char q = dq ? '\'' : '"';
  return Format(" %s=%c", name, q) + value + q;
}

// The image's field records as a dictionary file names them (the first record of a number
// "f<n>", later ones "f<n>_<k>"), and the type and alignment codes they use.
struct FileFields {
  std::map<uint16_t, int> seen;  // the records of each number
  std::vector<std::string> names;
  std::map<unsigned, bool> types, aligns;
};

// Refuses an image over the limits of a dictionary file; warns about the parts it leaves out.
void CheckImage(const DictImage& image) {
  if (image.fields.size() > size_t{vz::kDictMaxFields})
    throw ToolError(Format("%zu fields: a dictionary file holds at most %d", image.fields.size(),
                           vz::kDictMaxFields));
  if (image.structs.size() > size_t{vz::kDictMaxStructs})
    throw ToolError(Format("%zu structures: a dictionary file holds at most %d",
                           image.structs.size(), vz::kDictMaxStructs));
  if (!image.mappedFields.empty() || !image.mappedStructs.empty())
    Warn("the image's field mapping is not part of a dictionary file and is left out");
  if (image.reserved != 0) Warn(Format("the reserved value %u is left out", image.reserved));
}

FileFields NameFields(const DictImage& image) {
  FileFields ff;
  for (const tagFIELDINFO& f : image.fields) {
    const tagFIELDINFO info = f;  // a packed record: its members bind to no reference in place
    const int k = ff.seen[info.wFieldID]++;
    ff.names.push_back(k ? Format("f%u_%d", info.wFieldID, k) : Format("f%u", info.wFieldID));
    if (info.byType) ff.types[info.byType] = true;
    if (info.byAlign) ff.aligns[info.byAlign] = true;
    bool tail = false;
    for (size_t i = Description(info).size(); i < sizeof info.szDesc; ++i)
      tail |= info.szDesc[i] != 0;
    for (uint8_t b : info.byReserved) tail |= b != 0;
    if (tail)
      Warn(Format("field %u: bytes after its description or in its reserved bytes are left out",
                  info.wFieldID));
  }
  return ff;
}

// The file up to its sessions: version, build number, types, alignments, fields.
std::string HeadXml(const DictImage& image, const FileFields& ff) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<root>\n";
  xml += "  <version>" + VersionForFile(image.version) + "</version>\n";
  xml += Format("  <buildno>%u</buildno>\n", image.buildNo);
  xml += "  <types>\n";
  for (const auto& t : ff.types)
    xml += Format("    <type id=\"%u\" name=\"t%u\"/>\n", t.first, t.first);
  xml += "  </types>\n  <aligns>\n";
  for (const auto& a : ff.aligns)
    xml += Format("    <align id=\"%u\" name=\"a%u\"/>\n", a.first, a.first);
  xml += "  </aligns>\n  <fields>\n";
  for (size_t i = 0; i < image.fields.size(); ++i) {
    const tagFIELDINFO info = image.fields[i];
    xml += Format("    <field id=\"%u\" name=\"%s\"", info.wFieldID, ff.names[i].c_str());
    xml += Attribute("desc", Description(info), info.wFieldID);
    if (info.byType) xml += Format(" type=\"t%u\"", info.byType);
    if (info.byAlign) xml += Format(" align=\"a%u\"", info.byAlign);
    xml += Format(" width=\"%u\" visible=\"%u\" cache=\"%u\"/>\n", info.wWidth, info.byVisible,
                  info.byCache);
  }
  return xml + "  </fields>\n";
}

// One request or response of a session; used records the numbers already written.
std::string StructureXml(const ImageStruct& s, const FileFields& ff,
                         std::map<uint16_t, bool>& used) {
  if (s.id <= 2)
    throw ToolError(Format("structure %u: a dictionary file numbers structures from 3", s.id));
  if (used[s.id]) throw ToolError(Format("structure %u appears twice in the image", s.id));
  used[s.id] = true;
  if (s.fields.empty()) throw ToolError(Format("structure %u has no field list", s.id));
  if (s.fields.size() > size_t{vz::kDictMaxListFields})
    throw ToolError(Format("structure %u lists %zu fields: a dictionary file lists at most %d",
                           s.id, s.fields.size(), vz::kDictMaxListFields));
  const char* tag = s.id % 2 == 0 ? "request" : "response";
  std::string text = Format("      <%s id=\"%u\">", tag, s.id);
  for (uint16_t f : s.fields) {
    if (f == 0 || ff.seen.find(f) == ff.seen.end())
      throw ToolError(Format("structure %u lists field %u, which the field table lacks", s.id, f));
    text += Format("<f%u/>", f);
  }
  return text + Format("</%s>\n", tag);
}

// The sessions and the file's end: a request and the answer right after it share a session.
std::string SessionsXml(const DictImage& image, const FileFields& ff) {
  std::string xml = "  <sessions>\n";
  std::map<uint16_t, bool> used;
  for (size_t i = 0; i < image.structs.size(); ++i) {
    const ImageStruct& s = image.structs[i];
    xml += "    <session>\n" + StructureXml(s, ff, used);
    if (s.id % 2 == 0 && i + 1 < image.structs.size() && image.structs[i + 1].id == s.id + 1)
      xml += StructureXml(image.structs[++i], ff, used);
    xml += "    </session>\n";
  }
  return xml + "  </sessions>\n</root>\n";
}

}  // namespace

int DictExport(const std::string& path, const std::string& mapper, const std::string& out) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(path, mapper);
  WriteOutput(out, ExportImage(*dict));
  return 0;
}

int DictXml(const std::string& path, const std::string& out) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(path, "");
  const DictImage image = ParseImage(ExportImage(*dict));
  CheckImage(image);
  const FileFields ff = NameFields(image);
  std::string xml = HeadXml(image, ff);
  xml += SessionsXml(image, ff);
  WriteOutput(out, xml);
  return 0;
}

}  // namespace qdtool
