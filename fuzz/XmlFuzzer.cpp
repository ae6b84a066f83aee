// The XML reader over any bytes: LoadBuffer reads exactly the input, a failed load names a
// reason and places within the input, and a loaded tree keeps the promises of the reader's
// header, checked by a walk over every node and attribute with every query: names never empty,
// texts trimmed and never empty, children only under elements, and FindChild, GetAttrib,
// SelectNode and GetText answer with the first match.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "xml/XmlDocument.h"

using vz::CXmlAttrib;
using vz::CXmlDocument;
using vz::CXmlNode;
using vz::XML_NODE_DECL;
using vz::XML_NODE_ELEMENT;
using vz::XML_NODE_TEXT;

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first attribute of node whose name equals name ignoring ASCII case, found by hand.
const CXmlAttrib* FirstAttrib(const CXmlDocument& doc, const CXmlNode* node, const char* name) {
  for (const CXmlAttrib* a = doc.GetFirstAttrib(node); a; a = doc.GetNextAttrib(a)) {
    if (vz::NameEquals(a->name, name)) return a;
  }
  return nullptr;
}

// The first non-text child of parent (the top level for null) named name, found by hand.
const CXmlNode* FirstChild(const CXmlDocument& doc, const CXmlNode* parent, const char* name) {
  for (const CXmlNode* c = doc.GetFirstChild(parent); c; c = doc.GetNextSibling(c)) {
    if (c->type != XML_NODE_TEXT && vz::NameEquals(c->name, name)) return c;
  }
  return nullptr;
}

void CheckNode(const CXmlDocument& doc, const CXmlNode* node, const CXmlNode* parent) {
  VZ_FUZZ_CHECK(node->parent == parent);
  VZ_FUZZ_CHECK(node->type >= XML_NODE_DECL && node->type <= XML_NODE_TEXT);
  VZ_FUZZ_CHECK(node->name != nullptr && node->nameLength > 0);
  VZ_FUZZ_CHECK(std::strlen(node->name) == static_cast<size_t>(node->nameLength));
  if (node->type == XML_NODE_TEXT) {
    VZ_FUZZ_CHECK(!IsBlank(node->name[0]) && !IsBlank(node->name[node->nameLength - 1]));
    VZ_FUZZ_CHECK(node->firstAttrib == nullptr);
    VZ_FUZZ_CHECK(std::strchr(node->name, '<') == nullptr);
  } else {
    for (const char* p = node->name; *p; ++p) {
      VZ_FUZZ_CHECK(std::strchr(" \t\r\n<>/?=\"", *p) == nullptr);
    }
  }
  if (node->type != XML_NODE_ELEMENT) VZ_FUZZ_CHECK(node->firstChild == nullptr);
  VZ_FUZZ_CHECK(doc.GetFirstChild(node) == node->firstChild);

  for (const CXmlAttrib* a = doc.GetFirstAttrib(node); a; a = doc.GetNextAttrib(a)) {
    VZ_FUZZ_CHECK(a->name != nullptr && a->name[0] != '\0' && a->value != nullptr);
    const CXmlAttrib* first = FirstAttrib(doc, node, a->name);
    VZ_FUZZ_CHECK(doc.FindAttrib(node, a->name) == first);
    VZ_FUZZ_CHECK(doc.GetAttrib(node, a->name) == first->value);
  }
  VZ_FUZZ_CHECK(doc.GetAttrib(node, "") == nullptr);

  const CXmlNode* child = node->firstChild;
  const char* text = doc.GetText(node);
  VZ_FUZZ_CHECK(text == (child && child->type == XML_NODE_TEXT ? child->name : nullptr));
  if (node->type != XML_NODE_TEXT) {
    VZ_FUZZ_CHECK(doc.FindChild(parent, node->name) == FirstChild(doc, parent, node->name));
  }
}

// Walks the tree without recursion (depth is limited by memory only). Checks every node and,
// for each node that every query path reaches (the first of its name at each level), that
// SelectNode finds it by its path written in several ways.
void Walk(const CXmlDocument& doc) {
  struct Frame {
    const CXmlNode* node;
    bool reachable;
    std::string path;
  };
  std::vector<Frame> stack;
  size_t nodes = 0;
  for (const CXmlNode* top = doc.GetFirstChild(nullptr); top; top = doc.GetNextSibling(top)) {
    stack.push_back(
        {top, top->type != XML_NODE_TEXT && FirstChild(doc, nullptr, top->name) == top, top->name});
  }
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    VZ_FUZZ_CHECK(++nodes < 10000000);
    CheckNode(doc, f.node, f.node->parent);
    if (f.reachable && f.path.size() < 4000) {
      VZ_FUZZ_CHECK(doc.SelectNode(f.path.c_str()) == f.node);
      std::string decorated = "/ " + f.path + "\t//";
      VZ_FUZZ_CHECK(doc.SelectNode(decorated.c_str()) == f.node);
      VZ_FUZZ_CHECK(doc.GetTextByPath(f.path.c_str()) == doc.GetText(f.node));
    }
    for (const CXmlNode* c = f.node->firstChild; c; c = doc.GetNextSibling(c)) {
      bool reach = f.reachable && c->type != XML_NODE_TEXT && FirstChild(doc, f.node, c->name) == c;
      stack.push_back({c, reach, reach ? f.path + "/" + c->name : std::string()});
    }
  }
}

// A failed load says why, and every place it names lies within the input; a load that succeeds
// leaves no fault.
void CheckFault(int loaded, const vz::XmlParseFault& f, size_t size) {
  VZ_FUZZ_CHECK((f.kind == vz::XmlFault::kNone) == (loaded != 0));
  if (loaded) return;
  VZ_FUZZ_CHECK(f.at <= size && f.end <= size);
  VZ_FUZZ_CHECK(uint64_t(f.name) + f.nameLength <= size);
  VZ_FUZZ_CHECK(uint64_t(f.attrib) + f.attribLength <= size);
  VZ_FUZZ_CHECK(uint64_t(f.open) + f.openLength <= size);
  if (f.kind == vz::XmlFault::kEndTagMismatch || f.kind == vz::XmlFault::kUnclosed)
    VZ_FUZZ_CHECK(f.openLength > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  ExactBytes input(data, size);
  CXmlDocument doc;
  vz::XmlParseFault fault;
  int loaded = doc.LoadBuffer(input.chars(), static_cast<int32_t>(size), &fault);
  VZ_FUZZ_CHECK(SameBytes(input.data(), data, size));  // the reader parses its own copy
  CheckFault(loaded, fault, size);
  CXmlDocument plain;  // asking for the reason changes nothing of the result
  VZ_FUZZ_CHECK(plain.LoadBuffer(input.chars(), static_cast<int32_t>(size)) == loaded);
  VZ_FUZZ_CHECK(doc.SelectNode("") == nullptr && doc.SelectNode("///") == nullptr);
  VZ_FUZZ_CHECK(doc.SelectNode(nullptr) == nullptr);
  if (!loaded) {
    VZ_FUZZ_CHECK(doc.GetFirstChild(nullptr) == nullptr);
    return 0;
  }
  Walk(doc);

  // A rejected load (null data, negative length) leaves the tree as it was.
  const CXmlNode* first = doc.GetFirstChild(nullptr);
  VZ_FUZZ_CHECK(doc.LoadBuffer(nullptr, 4) == 0 && doc.LoadBuffer(input.chars(), -1) == 0);
  VZ_FUZZ_CHECK(doc.GetFirstChild(nullptr) == first);

  // Loading from the document's own bytes: the first name or text as a new document.
  if (first) {
    std::string copy(first->name);
    int again = doc.LoadBuffer(first->name, first->nameLength);
    CXmlDocument ref;
    VZ_FUZZ_CHECK(again == ref.LoadBuffer(copy.data(), static_cast<int32_t>(copy.size())));
    if (again) Walk(doc);
  }
  return 0;
}
