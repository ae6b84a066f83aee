// Renders a CXmlDocument's tree as one line, for comparing whole trees in tests.
#pragma once

#include <string>

#include "xml/XmlDocument.h"

// name[a="1",b="2"]{children} for elements; ?name[...] for "<?...?>" tags; name[...]/ for
// elements closed by "/>" (written as name[...]{} when distinguishEmpty is false); 'text' for
// texts. Siblings are separated by spaces.
inline void DumpXmlNodes(const vz::CXmlDocument& doc, const vz::CXmlNode* first,
                         bool distinguishEmpty, std::string* out) {
  for (const vz::CXmlNode* n = first; n; n = doc.GetNextSibling(n)) {
    if (n != first) *out += ' ';
    if (n->type == vz::XML_NODE_TEXT) {
      *out += '\'' + std::string(n->name, static_cast<size_t>(n->nameLength)) + '\'';
      continue;
    }
    if (n->type == vz::XML_NODE_DECL) *out += '?';
    *out += n->name;
    *out += '[';
    for (const vz::CXmlAttrib* a = doc.GetFirstAttrib(n); a; a = doc.GetNextAttrib(a)) {
      if (a != n->firstAttrib) *out += ',';
      *out += std::string(a->name) + "=\"" + a->value + '"';
    }
    *out += ']';
    if (n->type == vz::XML_NODE_EMPTY && distinguishEmpty) {
      *out += '/';
    } else if (n->type != vz::XML_NODE_DECL) {
      *out += '{';
      DumpXmlNodes(doc, n->firstChild, distinguishEmpty, out);
      *out += '}';
    }
  }
}

inline std::string DumpXml(const vz::CXmlDocument& doc, bool distinguishEmpty = true) {
  std::string out;
  DumpXmlNodes(doc, doc.GetFirstChild(nullptr), distinguishEmpty, &out);
  return out;
}
