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

}  // namespace

int DictExport(const std::string& path, const std::string& mapper, const std::string& out) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(path, mapper);
  WriteOutput(out, ExportImage(*dict));
  return 0;
}

int DictXml(const std::string& path, const std::string& out) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(path, "");
  const DictImage image = ParseImage(ExportImage(*dict));
  if (image.fields.size() > size_t{vz::kDictMaxFields})
    throw ToolError(Format("%zu fields: a dictionary file holds at most %d", image.fields.size(),
                           vz::kDictMaxFields));
  if (image.structs.size() > size_t{vz::kDictMaxStructs})
    throw ToolError(Format("%zu structures: a dictionary file holds at most %d",
                           image.structs.size(), vz::kDictMaxStructs));
  if (!image.mappedFields.empty() || !image.mappedStructs.empty())
    Warn("the image's field mapping is not part of a dictionary file and is left out");
  if (image.reserved != 0) Warn(Format("the reserved value %u is left out", image.reserved));

  // Names: the first record of a number is "f<n>", later ones "f<n>_<k>".
  std::map<uint16_t, int> seen;
  std::vector<std::string> names;
  std::map<unsigned, bool> types, aligns;
  for (const tagFIELDINFO& f : image.fields) {
    const tagFIELDINFO info = f;
    const int k = seen[info.wFieldID]++;
    names.push_back(k ? Format("f%u_%d", info.wFieldID, k) : Format("f%u", info.wFieldID));
    if (info.byType) types[info.byType] = true;
    if (info.byAlign) aligns[info.byAlign] = true;
    bool tail = false;
    for (size_t i = Description(info).size(); i < sizeof info.szDesc; ++i)
      tail |= info.szDesc[i] != 0;
    for (uint8_t b : info.byReserved) tail |= b != 0;
    if (tail)
      Warn(Format("field %u: bytes after its description or in its reserved bytes are left out",
                  info.wFieldID));
  }

  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<root>\n";
  xml += "  <version>" + VersionForFile(image.version) + "</version>\n";
  xml += Format("  <buildno>%u</buildno>\n", image.buildNo);
  xml += "  <types>\n";
  for (const auto& t : types)
    xml += Format("    <type id=\"%u\" name=\"t%u\"/>\n", t.first, t.first);
  xml += "  </types>\n  <aligns>\n";
  for (const auto& a : aligns)
    xml += Format("    <align id=\"%u\" name=\"a%u\"/>\n", a.first, a.first);
  xml += "  </aligns>\n  <fields>\n";
  for (size_t i = 0; i < image.fields.size(); ++i) {
    const tagFIELDINFO info = image.fields[i];
    xml += Format("    <field id=\"%u\" name=\"%s\"", info.wFieldID, names[i].c_str());
    xml += Attribute("desc", Description(info), info.wFieldID);
    if (info.byType) xml += Format(" type=\"t%u\"", info.byType);
    if (info.byAlign) xml += Format(" align=\"a%u\"", info.byAlign);
    xml += Format(" width=\"%u\" visible=\"%u\" cache=\"%u\"/>\n", info.wWidth, info.byVisible,
                  info.byCache);
  }
  xml += "  </fields>\n  <sessions>\n";

  std::map<uint16_t, bool> used;
  auto structure = [&](const ImageStruct& s) {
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
      if (f == 0 || seen.find(f) == seen.end())
        throw ToolError(
            Format("structure %u lists field %u, which the field table lacks", s.id, f));
      text += Format("<f%u/>", f);
    }
    return text + Format("</%s>\n", tag);
  };
  for (size_t i = 0; i < image.structs.size(); ++i) {
    const ImageStruct& s = image.structs[i];
    xml += "    <session>\n" + structure(s);
    if (s.id % 2 == 0 && i + 1 < image.structs.size() && image.structs[i + 1].id == s.id + 1)
      xml += structure(image.structs[++i]);
    xml += "    </session>\n";
  }
  xml += "  </sessions>\n</root>\n";
  WriteOutput(out, xml);
  return 0;
}

}  // namespace qdtool
