// The names of a dictionary file (type names, field names), which the dictionary's 35-byte
// records do not keep, and the kind of value a type name stands for.
#include <climits>

#include "Binding.h"
#include "codec/Decimal.h"
#include "dict/DictFileGrammar.h"
#include "dict/QdDictXml.h"
#include "xml/XmlDocument.h"

namespace vzpy {

namespace {

// Visits the entries of a list as the import does: from its first entry on, those of the list's
// entry name and form.
template <typename Visit>
void ForEachEntry(const vz::CXmlDocument& doc, const vz::DictFileList& list, Visit visit) {
  for (const vz::CXmlNode* n = doc.SelectNode(list.path); n; n = doc.GetNextSibling(n))
    if (vz::IsDictEntry(n, list.entry, vz::XML_NODE_EMPTY)) visit(n);
}

struct NamedKind {
  const char* name;
  ValueKind kind;
};
constexpr NamedKind kNumberTypes[] = {
    {"int", ValueKind::kInteger},   {"long", ValueKind::kInteger}, {"short", ValueKind::kInteger},
    {"int64", ValueKind::kInteger}, {"float", ValueKind::kReal},   {"double", ValueKind::kReal},
};

}  // namespace

FileNames ReadFileNames(const std::string& text) {
  FileNames names;
  vz::CXmlDocument doc;
  if (text.size() > INT_MAX || !doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())))
    return names;
  auto name = [&doc](const vz::CXmlNode* n) {
    const char* v = doc.GetAttrib(n, "name");
    return std::string(v ? v : "");
  };
  auto number = [&doc](const vz::CXmlNode* n) { return vz::ParseDecimal(doc.GetAttrib(n, "id")); };
  // emplace keeps the first name listed for a code or number.
  ForEachEntry(doc, vz::kDictTypes, [&](const vz::CXmlNode* n) {
    names.types.emplace(static_cast<uint8_t>(number(n)), name(n));
  });
  ForEachEntry(doc, vz::kDictFields, [&](const vz::CXmlNode* n) {
    names.fields.emplace(static_cast<uint16_t>(number(n)), name(n));
  });
  return names;
}

ValueKind KindOfType(const FileNames& names, uint8_t typeCode) {
  const auto at = names.types.find(typeCode);
  if (at == names.types.end()) return ValueKind::kText;
  for (const NamedKind& t : kNumberTypes)
    if (vz::NameEquals(t.name, at->second.c_str())) return t.kind;
  return ValueKind::kText;
}

}  // namespace vzpy
