// dict show: version, build number, counts, and per structure its displayed columns with their
// field records (the mapped view when a mapping applies) beside the dictionary column of each.
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

struct Column {
  uint16_t column = 0, field = 0, dictColumn = 0;
  const tagFIELDINFO* info = nullptr;
};

struct StructView {
  uint16_t id = 0;
  bool mapped = false;
  uint16_t dictFields = 0;
  std::vector<Column> columns;
  std::vector<uint16_t> notShown;  // dictionary columns that no displayed column shows
};

std::string Kind(uint16_t id) {
  if (id >= 4 && id % 2 == 0) return "request";
  if (id >= 3 && id % 2 == 1) return "answer";
  return "other";
}

bool HasStruct(const CQdDict2& dict, uint16_t id) {
  return dict.GetStructInfoNoMapping(id) != nullptr;
}

std::string Partner(const CQdDict2& dict, uint16_t id) {
  if (Kind(id) == "request")
    return Format("answer %u%s", id + 1,
                  HasStruct(dict, static_cast<uint16_t>(id + 1)) ? "" : " missing");
  if (Kind(id) == "answer")
    return Format("request %u%s", id - 1,
                  HasStruct(dict, static_cast<uint16_t>(id - 1)) ? "" : " missing");
  return "";
}

StructView View(const CQdDict2& dict, uint16_t id) {
  StructView view;
  view.id = id;
  view.mapped = dict.GetMappedStructInfo(id) != dict.GetStructInfoNoMapping(id);
  view.dictFields = dict.GetFieldNumNoMapping(id);
  std::vector<bool> shown(view.dictFields, false);
  const uint16_t n = dict.GetMappedFieldNum(id);
  for (uint16_t c = 0; c < n; ++c) {
    Column col;
    col.column = c;
    col.field = dict.GetMappedFieldID(id, c);
    col.dictColumn = c;
    dict.MappingFieldIndex(id, col.dictColumn);
    col.info = dict.GetMappedFieldInfo(col.field);
    if (col.dictColumn < shown.size()) shown[col.dictColumn] = true;
    view.columns.push_back(col);
  }
  for (uint16_t j = 0; j < view.dictFields; ++j)
    if (!shown[j]) view.notShown.push_back(j);
  return view;
}

std::string Text(const CQdDict2& dict, const DictImage& image,
                 const std::vector<StructView>& views) {
  std::string out =
      Format("version %s  build %u\n", VersionText(dict.GetVersion()).c_str(), dict.GetBuildNo());
  out += Format("fields %zu  structures %u", image.fields.size(), dict.GetStructNum());
  if (!image.mappedFields.empty() || !image.mappedStructs.empty())
    out += Format("  mapped fields %zu  mapped structures %zu", image.mappedFields.size(),
                  image.mappedStructs.size());
  out += "\n";
  for (const StructView& v : views) {
    out += Format("\nstructure %u  %s", v.id, Kind(v.id).c_str());
    const std::string partner = Partner(dict, v.id);
    if (!partner.empty()) out += "  (" + partner + ")";
    if (v.mapped)
      out += Format("  %zu of %u fields shown (mapped)\n", v.columns.size(), v.dictFields);
    else
      out += Format("  %u fields\n", v.dictFields);
    std::vector<std::vector<std::string>> rows;
    rows.push_back(
        {"col", "field", "description", "type", "align", "width", "visible", "cache", "dict col"});
    for (const Column& c : v.columns) {
      if (c.info == nullptr) {
        rows.push_back({Format("%u", c.column), Format("%u", c.field), "(no field record)", "", "",
                        "", "", "", Format("%u", c.dictColumn)});
        continue;
      }
      const tagFIELDINFO info = *c.info;
      rows.push_back({Format("%u", c.column), Format("%u", c.field), Printable(Description(info)),
                      Format("%u", info.byType), Format("%u", info.byAlign),
                      Format("%u", info.wWidth), Format("%u", info.byVisible),
                      Format("%u", info.byCache), Format("%u", c.dictColumn)});
    }
    std::string table = Table(rows, {true, true, false, true, true, true, true, true, true});
    for (size_t start = 0; start < table.size();) {
      const size_t end = table.find('\n', start);
      out += "  " + table.substr(start, end - start + 1);
      start = end + 1;
    }
    if (!v.notShown.empty()) {
      out += "  not shown:";
      for (uint16_t j : v.notShown) {
        const uint16_t f = dict.GetFieldIDNoMapping(v.id, j);
        const tagFIELDINFO* info = dict.GetFieldInfoNoMapping(f);
        out += Format(" %u", f);
        if (info != nullptr) out += " " + Printable(Description(*info));
        out += Format(" (dict col %u);", j);
      }
      out.back() = '\n';
    }
  }
  return out;
}

std::string Json(const CQdDict2& dict, const DictImage& image,
                 const std::vector<StructView>& views) {
  std::string out =
      Format("{\n  \"version\": \"%s\",\n  \"version_code\": %u,\n  \"build\": %u,\n",
             VersionText(dict.GetVersion()).c_str(), dict.GetVersion(), dict.GetBuildNo());
  out += Format(
      "  \"fields\": %zu,\n  \"structure_count\": %u,\n  \"mapped_fields\": %zu,\n"
      "  \"mapped_structures\": %zu,\n  \"structures\": [",
      image.fields.size(), dict.GetStructNum(), image.mappedFields.size(),
      image.mappedStructs.size());
  for (size_t i = 0; i < views.size(); ++i) {
    const StructView& v = views[i];
    out += Format(
        "%s\n    {\"id\": %u, \"kind\": \"%s\", \"mapped\": %s, \"dict_fields\": %u, "
        "\"columns\": [",
        i ? "," : "", v.id, Kind(v.id).c_str(), v.mapped ? "true" : "false", v.dictFields);
    for (size_t k = 0; k < v.columns.size(); ++k) {
      const Column& c = v.columns[k];
      out += Format("%s\n      {\"column\": %u, \"field\": %u, \"dict_column\": %u", k ? "," : "",
                    c.column, c.field, c.dictColumn);
      if (c.info != nullptr) {
        const tagFIELDINFO info = *c.info;
        out +=
            ", \"desc\": " + JsonString(Description(info)) +
            Format(", \"type\": %u, \"align\": %u, \"width\": %u, \"visible\": %u, \"cache\": %u",
                   info.byType, info.byAlign, info.wWidth, info.byVisible, info.byCache);
      }
      out += "}";
    }
    out += v.columns.empty() ? "], \"not_shown\": [" : "\n    ], \"not_shown\": [";
    for (size_t k = 0; k < v.notShown.size(); ++k)
      out += Format("%s%u", k ? ", " : "", dict.GetFieldIDNoMapping(v.id, v.notShown[k]));
    out += "]}";
  }
  out += views.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace

int DictShow(const DictShowOptions& options) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(options.dict, options.mapper);
  const DictImage image = ParseImage(ExportImage(*dict));
  std::vector<StructView> views;
  for (uint16_t i = 0; i < dict->GetStructNum(); ++i) {
    const uint16_t id = dict->GetStructID(i);
    if (options.structID >= 0 && id != options.structID) continue;
    views.push_back(View(*dict, id));
  }
  if (options.structID >= 0 && views.empty())
    throw ToolError(Format("structure %d is not in %s", options.structID, options.dict.c_str()));
  if (options.json)
    EmitText(Json(*dict, image, views), options.mode, true);
  else
    EmitText(Text(*dict, image, views), options.mode);
  return 0;
}

}  // namespace qdtool
