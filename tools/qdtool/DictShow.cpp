// dict show: version, build number, counts, and per structure its displayed columns with their
// field records (the mapped view when a mapping applies) beside the dictionary column of each.
// From a dictionary file, the names it gives stand beside the numbers and codes: the field's
// name, the type's and the alignment's ("2 string", "1 left"); an image holds none of them.
#include <map>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

// Prints one dictionary as a readable table or as JSON. DictShow loads the dictionary, applies a
// field mapper if one is given, and exports and parses the image for the overall counts. It then
// builds a StructView for each selected structure, and Text and Json both render from those same
// views, so the two outputs agree on columns and mapping. The views hold borrowed record pointers,
// so the dictionary has to stay alive until the rendering is done.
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

// Asks the unmapped table, so a field mapping has no say in whether a structure exists.
bool HasStruct(const CQdDict2& dict, uint16_t id) {
  return dict.GetStructInfoNoMapping(id) != nullptr;
}

// Requests and answers are paired by number: request 100 gives "answer 101", or "answer 101
// missing" when the dictionary lacks it. Any other kind gives an empty text, and Text then leaves
// out the parentheses.
std::string Partner(const CQdDict2& dict, uint16_t id) {
  if (StructKindOf(id) == StructKind::kRequest)
    return Format("answer %u%s", id + 1,
                  HasStruct(dict, static_cast<uint16_t>(id + 1)) ? "" : " missing");
  if (StructKindOf(id) == StructKind::kAnswer)
    return Format("request %u%s", id - 1,
                  HasStruct(dict, static_cast<uint16_t>(id - 1)) ? "" : " missing");
  return "";
}

// Walks the displayed columns and ticks off the dictionary column behind each; what stays unticked
// becomes notShown, in ascending order. With 4 dictionary fields and displayed columns taken from
// 2 and 0, notShown is {1, 3}.
StructView View(const CQdDict2& dict, uint16_t id) {
  StructView view;
  view.id = id;
  // Compares the two lookups by address: a structure counts as mapped when they return different
  // records.
  view.mapped = dict.GetMappedStructInfo(id) != dict.GetStructInfoNoMapping(id);
  view.dictFields = dict.GetFieldNumNoMapping(id);
  std::vector<bool> shown(view.dictFields, false);
  const uint16_t n = dict.GetMappedFieldNum(id);
  for (uint16_t c = 0; c < n; ++c) {
    Column col;
    col.column = c;
    col.field = dict.GetMappedFieldID(id, c);
    // MappingFieldIndex rewrites its argument in place, so it has to start as the displayed
    // column.
    col.dictColumn = c;
    dict.MappingFieldIndex(id, col.dictColumn);
    col.info = dict.GetMappedFieldInfo(col.field);
    // The column comes from the mapping, so it is checked against the dictionary's field count
    // before it indexes shown; one beyond the range is still listed as a column.
    if (col.dictColumn < shown.size()) shown[col.dictColumn] = true;
    view.columns.push_back(col);
  }
  for (uint16_t j = 0; j < view.dictFields; ++j)
    if (!shown[j]) view.notShown.push_back(j);
  return view;
}

// "2 string" when the file names the code, else "2".
std::string Coded(uint8_t code, const std::map<uint8_t, std::string>& names) {
  const auto at = names.find(code);
  return at == names.end() ? Format("%u", code) : Format("%u ", code) + Printable(at->second);
}

// Empty when the number has no name, as for every field of an image; Json then drops the key.
std::string FieldName(uint16_t field, const DictFileNames& names) {
  const auto at = names.fields.find(field);
  return at == names.fields.end() ? std::string() : at->second;
}

std::string Text(const CQdDict2& dict, const DictImage& image, const DictFileNames& names,
                 const std::vector<StructView>& views) {
  // Field names alone decide on the name column and on the alignment of the code columns.
  const bool named = !names.fields.empty();
  std::string out =
      Format("version %s  build %u\n", VersionText(dict.GetVersion()).c_str(), dict.GetBuildNo());
  out += Format("fields %zu  structures %u", image.fields.size(), dict.GetStructNum());
  if (!image.mappedFields.empty() || !image.mappedStructs.empty())
    out += Format("  mapped fields %zu  mapped structures %zu", image.mappedFields.size(),
                  image.mappedStructs.size());
  out += "\n";
  for (const StructView& v : views) {
    out += Format("\nstructure %u  %s", v.id, KindName(StructKindOf(v.id)));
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
      // A column whose field has no record still gets a row, with the same nine cells as the
      // header.
      if (c.info == nullptr) {
        rows.push_back({Format("%u", c.column), Format("%u", c.field), "(no field record)", "", "",
                        "", "", "", Format("%u", c.dictColumn)});
      } else {
        const tagFIELDINFO info = *c.info;
        rows.push_back({Format("%u", c.column), Format("%u", c.field), Printable(Description(info)),
                        Coded(info.byType, names.types), Coded(info.byAlign, names.aligns),
                        Format("%u", info.wWidth), Format("%u", info.byVisible),
                        Format("%u", info.byCache), Format("%u", c.dictColumn)});
      }
      // The name goes in at index 2, between field and description. The header and the alignment
      // flags get the same insertion below, so all three keep ten entries.
      if (named) rows.back().insert(rows.back().begin() + 2, Printable(FieldName(c.field, names)));
    }
    if (named) rows.front().insert(rows.front().begin() + 2, "name");
    // Codes alone stand right-aligned as numbers; with their names they read as text.
    std::vector<bool> right{true, true, false, !named, !named, true, true, true, true};
    if (named) right.insert(right.begin() + 2, false);
    std::string table = Table(rows, right);
    // Indents the table line by line. Each line, the last one included, must end in '\n': without
    // it find returns npos, end + 1 wraps to 0 and the loop starts over.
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
      // Turns the last item's ';' into the line end; the list is not empty here, so there is one
      // to replace.
      out.back() = '\n';
    }
  }
  return out;
}

std::string Json(const CQdDict2& dict, const DictImage& image, const DictFileNames& names,
                 const std::vector<StructView>& views) {
  // Brings its own leading comma, so it can only follow a member already written; an empty value
  // adds nothing.
  auto named = [](const char* key, const std::string& value) {
    return value.empty() ? std::string() : Format(", \"%s\": ", key) + JsonString(value);
  };
  auto name = [](uint8_t code, const std::map<uint8_t, std::string>& list) {
    const auto at = list.find(code);
    return at == list.end() ? std::string() : at->second;
  };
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
        i ? "," : "", v.id, KindName(StructKindOf(v.id)), v.mapped ? "true" : "false",
        v.dictFields);
    for (size_t k = 0; k < v.columns.size(); ++k) {
      const Column& c = v.columns[k];
      out += Format("%s\n      {\"column\": %u, \"field\": %u, \"dict_column\": %u", k ? "," : "",
                    c.column, c.field, c.dictColumn);
      out += named("name", FieldName(c.field, names));
      // Without a record, the keys from desc to cache are absent rather than null or zero.
      if (c.info != nullptr) {
        const tagFIELDINFO info = *c.info;
        out += ", \"desc\": " + JsonString(Description(info)) +
               Format(", \"type\": %u", info.byType) +
               named("type_name", name(info.byType, names.types)) +
               Format(", \"align\": %u", info.byAlign) +
               named("align_name", name(info.byAlign, names.aligns)) +
               Format(", \"width\": %u, \"visible\": %u, \"cache\": %u", info.wWidth,
                      info.byVisible, info.byCache);
      }
      out += "}";
    }
    out += v.columns.empty() ? "], \"not_shown\": [" : "\n    ], \"not_shown\": [";
    // These are field numbers, not dictionary columns as stored in notShown.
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
    // A negative structID selects every structure.
    if (options.structID >= 0 && id != options.structID) continue;
    views.push_back(View(*dict, id));
  }
  // Only a requested number that was not found is an error; a dictionary without structures still
  // prints its heading.
  if (options.structID >= 0 && views.empty())
    throw ToolError(Format("structure %d is not in %s", options.structID, options.dict.c_str()));
  // The input is read again because the names are taken from the file's own text, not from the
  // loaded dictionary.
  const std::string bytes = ReadInput(options.dict);
  const DictFileNames names = LooksLikeXml(bytes) ? ReadDictFileNames(bytes) : DictFileNames();
  // JSON passes true so that automatic mode converts it to UTF-8 whatever the locale; an explicit
  // mode still wins.
  if (options.json)
    EmitText(Json(*dict, image, names, views), options.mode, true);
  else
    EmitText(Text(*dict, image, names, views), options.mode);
  return 0;
}

}  // namespace qdtool
