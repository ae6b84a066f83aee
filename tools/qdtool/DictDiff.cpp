// dict diff A B: what changed between two dictionaries (files or images, in any mix), the way an
// upgrade is reviewed: version and build number, fields added, removed and changed, structures
// added and removed, and per structure the columns added, removed and moved.
//
// Both sides are read as the library holds them (loaded, exported, and the image read back), so
// a file and the image made from it compare equal. A number given twice in one dictionary is
// compared by its first record or entry, the one lookups find. A column counts as moved when its
// field is in both lists but not in their longest common order: inserting one field at the
// front moves no other. The mapping is not compared.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

// One change, as a text line and as a JSON object.
struct Changes {
  std::vector<std::string> lines, objects;
  void Add(const std::string& line, const std::string& object) {
    lines.push_back(line);
    objects.push_back("{" + object + "}");
  }
};

uint16_t FieldNumber(const tagFIELDINFO& f) {
  return f.wFieldID;
}
uint16_t StructNumber(const ImageStruct& s) {
  return s.id;
}

// The items by number, the first of a number kept. The number is taken by value: a field
// record is packed, so its members cannot be bound by reference.
template <typename T, typename Number>
std::map<uint16_t, const T*> ByNumber(const std::vector<T>& items, Number number) {
  std::map<uint16_t, const T*> out;
  for (const T& item : items) out.emplace(number(item), &item);
  return out;
}

// The numbers of before that after lacks, told as "<what> N removed".
template <typename Map>
void Removed(const Map& before, const Map& after, const char* what, Changes& out) {
  for (const auto& entry : before)
    if (!after.count(entry.first))
      out.Add(Format("%s %u removed", what, entry.first),
              Format("\"what\": \"%s_removed\", \"%s\": %u", what, what, entry.first));
}

// The six compared members of a field record: name, value as text, value as JSON.
struct Attribute {
  const char* name;
  std::string text, json;
};

std::vector<Attribute> Attributes(const tagFIELDINFO& f) {
  auto number = [](const char* name, unsigned v) {
    return Attribute{name, Format("%u", v), Format("%u", v)};
  };
  const std::string desc = Description(f);
  return {number("type", f.byType),       number("align", f.byAlign),
          number("width", f.wWidth),      {"desc", "'" + Printable(desc) + "'", JsonString(desc)},
          number("visible", f.byVisible), number("cache", f.byCache)};
}

void Fields(const DictImage& a, const DictImage& b, Changes& out) {
  const auto before = ByNumber(a.fields, FieldNumber);
  const auto after = ByNumber(b.fields, FieldNumber);
  Removed(before, after, "field", out);
  for (const auto& [id, f] : after) {
    const std::vector<Attribute> now = Attributes(*f);
    const auto old = before.find(id);
    std::string line, object;
    if (old == before.end()) {
      for (const Attribute& x : now) {
        line += Format("%s%s %s", line.empty() ? "" : ", ", x.name, x.text.c_str());
        object += Format(", \"%s\": %s", x.name, x.json.c_str());
      }
      out.Add(Format("field %u added: %s", id, line.c_str()),
              Format("\"what\": \"field_added\", \"field\": %u", id) + object);
      continue;
    }
    const std::vector<Attribute> was = Attributes(*old->second);
    for (size_t i = 0; i < now.size(); ++i) {
      if (was[i].text == now[i].text) continue;
      line += Format("%s%s %s -> %s", line.empty() ? "" : "; ", now[i].name, was[i].text.c_str(),
                     now[i].text.c_str());
      object += Format("%s\"%s\": [%s, %s]", object.empty() ? "" : ", ", now[i].name,
                       was[i].json.c_str(), now[i].json.c_str());
    }
    if (!line.empty())
      out.Add(
          Format("field %u changed: %s", id, line.c_str()),
          Format("\"what\": \"field_changed\", \"field\": %u, \"changes\": {", id) + object + "}");
  }
}

// The column of each field's first place in a list.
std::map<uint16_t, size_t> Columns(const std::vector<uint16_t>& list) {
  std::map<uint16_t, size_t> out;
  for (size_t c = 0; c < list.size(); ++c) out.emplace(list[c], c);
  return out;
}

// The fields of a (in both lists) that are not in the longest common order of a and b. Beyond
// kMaxCells cells of the table, every field whose column changed.
std::vector<bool> Moved(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                        const std::map<uint16_t, size_t>& columnInB) {
  const size_t kMaxCells = size_t(1) << 24;
  std::vector<bool> moved(a.size(), false);
  if ((a.size() + 1) * (b.size() + 1) > kMaxCells) {
    for (size_t i = 0; i < a.size(); ++i) moved[i] = columnInB.at(a[i]) != i;
    return moved;
  }
  const size_t w = b.size() + 1;
  std::vector<uint32_t> len((a.size() + 1) * w, 0);  // len[i * w + j]: of a[i..] and b[j..]
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      len[i * w + j] = a[i] == b[j] ? len[(i + 1) * w + j + 1] + 1
                                    : std::max(len[(i + 1) * w + j], len[i * w + j + 1]);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++i;
      ++j;
    } else if (len[(i + 1) * w + j] >= len[i * w + j + 1]) {
      moved[i++] = true;
    } else {
      ++j;
    }
  }
  for (; i < a.size(); ++i) moved[i] = true;
  return moved;
}

// The first places of list's fields in column order: those also in other go to common, the
// others are told as `verb` ("removed from", "added at").
std::vector<uint16_t> Split(uint16_t id, const std::vector<uint16_t>& list,
                            const std::map<uint16_t, size_t>& mine,
                            const std::map<uint16_t, size_t>& other, const char* what,
                            const char* verb, Changes& out) {
  std::vector<uint16_t> common;
  for (size_t c = 0; c < list.size(); ++c) {
    const uint16_t f = list[c];
    if (mine.at(f) != c) continue;
    if (other.count(f))
      common.push_back(f);
    else
      out.Add(Format("structure %u: field %u %s column %zu", id, f, verb, c),
              Format("\"what\": \"%s\", \"structure\": %u, \"field\": %u, \"column\": %zu", what,
                     id, f, c));
  }
  return common;
}

void Columns(uint16_t id, const ImageStruct& a, const ImageStruct& b, Changes& out) {
  const auto before = Columns(a.fields), after = Columns(b.fields);
  const std::vector<uint16_t> commonA =
      Split(id, a.fields, before, after, "column_removed", "removed from", out);
  const std::vector<uint16_t> commonB =
      Split(id, b.fields, after, before, "column_added", "added at", out);
  std::map<uint16_t, size_t> placeInB;
  for (size_t k = 0; k < commonB.size(); ++k) placeInB[commonB[k]] = k;
  const std::vector<bool> moved = Moved(commonA, commonB, placeInB);
  for (size_t k = 0; k < commonA.size(); ++k) {
    if (!moved[k]) continue;
    const uint16_t f = commonA[k];
    out.Add(Format("structure %u: field %u moved from column %zu to column %zu", id, f,
                   before.at(f), after.at(f)),
            Format("\"what\": \"column_moved\", \"structure\": %u, \"field\": %u, \"from\": %zu, "
                   "\"to\": %zu",
                   id, f, before.at(f), after.at(f)));
  }
}

void Structures(const DictImage& a, const DictImage& b, Changes& out) {
  const auto before = ByNumber(a.structs, StructNumber);
  const auto after = ByNumber(b.structs, StructNumber);
  Removed(before, after, "structure", out);
  for (const auto& [id, s] : after) {
    const auto old = before.find(id);
    if (old != before.end()) {
      Columns(id, *old->second, *s, out);
      continue;
    }
    std::string list;
    for (const uint16_t f : s->fields) list += Format("%s%u", list.empty() ? "" : ", ", f);
    out.Add(Format("structure %u added: fields %s", id, list.c_str()),
            Format("\"what\": \"structure_added\", \"structure\": %u, \"fields\": [%s]", id,
                   list.c_str()));
  }
}

Changes Compare(const DictImage& a, const DictImage& b) {
  Changes out;
  if (a.version != b.version)
    out.Add(
        Format("version %s -> %s", VersionText(a.version).c_str(), VersionText(b.version).c_str()),
        Format("\"what\": \"version\", \"from\": \"%s\", \"to\": \"%s\"",
               VersionText(a.version).c_str(), VersionText(b.version).c_str()));
  if (a.buildNo != b.buildNo)
    out.Add(Format("build %u -> %u", a.buildNo, b.buildNo),
            Format("\"what\": \"build\", \"from\": %u, \"to\": %u", a.buildNo, b.buildNo));
  Fields(a, b, out);
  Structures(a, b, out);
  return out;
}

}  // namespace

int DictDiff(const DictDiffOptions& options) {
  const DictImage a = ParseImage(ExportImage(*LoadDictionary(options.a, "")));
  const DictImage b = ParseImage(ExportImage(*LoadDictionary(options.b, "")));
  const Changes changes = Compare(a, b);
  const bool equal = changes.lines.empty();
  std::string out;
  if (options.json) {
    out = Format("{\n  \"a\": %s,\n  \"b\": %s,\n  \"equal\": %s,\n  \"changes\": [",
                 JsonString(options.a).c_str(), JsonString(options.b).c_str(),
                 equal ? "true" : "false");
    for (size_t i = 0; i < changes.objects.size(); ++i)
      out += (i ? ",\n    " : "\n    ") + changes.objects[i];
    out += equal ? "]\n}\n" : "\n  ]\n}\n";
    EmitText(out, options.mode, true);
  } else {
    for (const std::string& line : changes.lines) out += line + "\n";
    if (equal)
      out = Format("no differences: version %s, build %u, %zu fields, %zu structures\n",
                   VersionText(a.version).c_str(), a.buildNo, a.fields.size(), a.structs.size());
    EmitText(out, options.mode);
  }
  if (!equal)
    throw ToolError(Format("%s and %s differ: %zu changes", options.a.c_str(), options.b.c_str(),
                           changes.lines.size()),
                    kExitNo);
  return kExitDone;
}

}  // namespace qdtool
