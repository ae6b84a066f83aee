#include "dict/DictFileNames.h"

#include <climits>

#include "codec/Decimal.h"
#include "dict/DictFileGrammar.h"
#include "dict/QdDictXml.h"
#include "xml/XmlDocument.h"

namespace vz {

namespace {

// Visits the entries of a list as the import does: from its first entry on, those of the list's
// entry name and form.
template <typename Visit>
void ForEachEntry(const CXmlDocument& doc, const DictFileList& list, Visit visit) {
  for (const CXmlNode* n = doc.SelectNode(list.path); n; n = n->nextSibling)
    if (IsDictEntry(n, list.entry, XML_NODE_EMPTY)) visit(n);
}

}  // namespace

DictFileNames ReadDictFileNames(const std::string& text) {
  DictFileNames names;
  CXmlDocument doc;
  if (text.size() > INT_MAX || !doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())))
    return names;
  auto name = [&doc](const CXmlNode* n) {
    const char* v = doc.GetAttrib(n, "name");
    return std::string(v ? v : "");
  };
  auto number = [&doc](const CXmlNode* n) { return ParseDecimal(doc.GetAttrib(n, "id")); };
  // emplace keeps the first name listed for a code or number.
  ForEachEntry(doc, kDictTypes, [&](const CXmlNode* n) {
    names.types.emplace(static_cast<uint8_t>(number(n)), name(n));
  });
  ForEachEntry(doc, kDictAligns, [&](const CXmlNode* n) {
    names.aligns.emplace(static_cast<uint8_t>(number(n)), name(n));
  });
  ForEachEntry(doc, kDictFields, [&](const CXmlNode* n) {
    names.fields.emplace(static_cast<uint16_t>(number(n)), name(n));
  });
  return names;
}

}  // namespace vz
