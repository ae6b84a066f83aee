#include "xml/XmlDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using vz::XML_NODE_DECL;
using vz::XML_NODE_ELEMENT;
using vz::XML_NODE_EMPTY;
using vz::XML_NODE_TEXT;
using vz::XmlFault;
using vz::XmlParseFault;

namespace {

// Blanks separate markup and are trimmed from texts.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes that end a name. The apostrophe is deliberately not among them.
inline bool IsDelimiter(char c) {
  return IsBlank(c) || c == '<' || c == '>' || c == '/' || c == '?' || c == '=' || c == '"';
}

using vz::NameEquals;
using vz::NameEqualsN;

}  // namespace

CXmlDocument::CXmlDocument()
    : m_pBuffer(nullptr), m_dwLength(0), m_pFirstNode(nullptr), m_pAttribList(nullptr) {}

CXmlDocument::~CXmlDocument() {
  Clear();
}

void CXmlDocument::Clear() {
  for (CXmlNode* n = m_pFirstNode; n;) {
    CXmlNode* next = n->nextCreated;
    delete n;
    n = next;
  }
  for (CXmlAttrib* a = m_pAttribList; a;) {
    CXmlAttrib* next = a->nextCreated;
    delete a;
    a = next;
  }
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
  m_dwLength = 0;
  m_pFirstNode = nullptr;
  m_pAttribList = nullptr;
}

int CXmlDocument::LoadFile(const char* path) {
  Clear();
  if (!path) return 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // LoadBuffer takes a signed 32-bit length, so 2 GiB and more is refused here (where long is
  // 32 bits, ftell already fails on such a file).
  if (size < 0 || size > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return 0;
  }
  char* bytes = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
  if (!bytes) {
    std::fclose(f);
    return 0;
  }
  size_t got = std::fread(bytes, 1, static_cast<size_t>(size), f);
  // A read error (a directory opened as a file, for one) must not pass for an empty file.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    std::free(bytes);
    return 0;
  }
  return Adopt(bytes, static_cast<uint32_t>(got), nullptr);
}

int CXmlDocument::LoadBuffer(const char* data, int32_t len) {
  return LoadBuffer(data, len, nullptr);
}

int CXmlDocument::LoadBuffer(const char* data, int32_t len, XmlParseFault* fault) {
  if (fault) *fault = XmlParseFault();
  if (!data || len < 0) return 0;
  // The copy is taken before the old contents go, so data may point into them.
  size_t n = static_cast<size_t>(len);
  char* bytes = static_cast<char*>(std::malloc(n + 1));
  if (!bytes) {
    Clear();
    if (fault) fault->kind = XmlFault::kMemory;
    return 0;
  }
  std::memcpy(bytes, data, n);
  bytes[n] = '\0';
  return Adopt(bytes, static_cast<uint32_t>(len), fault);
}

int CXmlDocument::Adopt(char* bytes, uint32_t n, XmlParseFault* fault) {
  Clear();
  m_pBuffer = bytes;
  m_dwLength = n;
  if (Parse(fault)) return 1;
  Clear();
  return 0;
}

int CXmlDocument::Parse(XmlParseFault* fault) {
  char* p = m_pBuffer;
  char* const end = m_pBuffer + m_dwLength;  // *end is the zero byte after the input
  CXmlNode* open = nullptr;                  // the element whose content is being read
  CXmlNode* prev = nullptr;  // the node after which the next one at this level is linked
  CXmlNode* lastNode = nullptr;
  CXmlAttrib* lastAttrib = nullptr;

  // Every scan below stops at a zero byte, and *end is zero, so none reads past end.
  auto skipBlanks = [end](char* q) {
    while (q < end && IsBlank(*q)) ++q;
    return q;
  };
  // A name is a non-empty run of non-delimiters that a space, a tab or another delimiter ends
  // on the same line. Returns the byte after the run, or null.
  auto nameEnd = [end](char* q) -> char* {
    char* s = q;
    while (q < end && *q != '\0' && !IsDelimiter(*q)) ++q;
    if (q == s || *q == '\0' || *q == '\r' || *q == '\n') return nullptr;
    return q;
  };
  // Records why the parse stops, for a caller that asked, and gives the parse's result: 0.
  XmlParseFault dropped;
  XmlParseFault& why = fault ? *fault : dropped;
  auto at = [this](const char* q) { return static_cast<uint32_t>(q - m_pBuffer); };
  auto fail = [&](XmlFault kind, const char* where) {
    why.kind = kind;
    why.at = at(where);
    return 0;
  };
  // Marks the run of name bytes from q (for a name that ended wrong) as off/len.
  auto mark = [&](const char* q, const char* stop, uint32_t& off, uint32_t& len) {
    if (!stop)
      for (stop = q; stop < end && *stop != '\0' && !IsDelimiter(*stop);) ++stop;
    off = at(q);
    len = static_cast<uint32_t>(stop - q);
  };
  auto newNode = [&](char* name, char* nameStop, int32_t type) -> CXmlNode* {
    CXmlNode* n = new (std::nothrow) CXmlNode();
    if (!n) return nullptr;
    if (lastNode)
      lastNode->nextCreated = n;
    else
      m_pFirstNode = n;
    lastNode = n;
    n->parent = open;
    if (open && !open->firstChild) open->firstChild = n;
    if (prev) prev->nextSibling = n;
    prev = n;
    n->name = name;
    n->nameLength = static_cast<int32_t>(nameStop - name);
    n->type = type;
    return n;
  };

  while (p < end) {
    p = skipBlanks(p);
    if (p >= end || *p == '\0') break;

    if (*p != '<') {  // character data
      char* lt = p;
      while (lt < end && *lt != '\0' && *lt != '<') ++lt;
      if (!open) return fail(XmlFault::kTextAtTop, p);
      if (*lt != '<') return fail(XmlFault::kTextCutOff, p);
      char* stop = lt;
      while (stop > p && IsBlank(stop[-1])) --stop;
      if (!newNode(p, stop, XML_NODE_TEXT)) return fail(XmlFault::kMemory, p);
      p = lt;  // texts are terminated after the pass: this '<' is still needed
      continue;
    }

    if (p[1] == '/') {  // end tag
      char* q = skipBlanks(p + 2);
      if (*q == '\0' || *q == '>') return fail(XmlFault::kEndTagNoName, p);
      char* gt = q;
      while (gt < end && *gt != '\0' && *gt != '>') ++gt;
      if (*gt != '>') return fail(XmlFault::kEndTagCutOff, p);
      char* stop = gt;
      while (stop > q && IsBlank(stop[-1])) --stop;
      mark(q, stop, why.name, why.nameLength);
      if (!open) return fail(XmlFault::kEndTagAtTop, p);
      *stop = '\0';
      if (!NameEquals(q, open->name)) {
        mark(open->name, open->name + open->nameLength, why.open, why.openLength);
        return fail(XmlFault::kEndTagMismatch, p);
      }
      // The closed element is the last child of its parent; at the top level nothing links on.
      prev = open->parent ? open : nullptr;
      open = open->parent;
      p = gt + 1;
      continue;
    }

    // Start tag or "<?...?>" tag.
    char* q = p + 1;
    bool decl = *q == '?';
    if (decl) ++q;
    q = skipBlanks(q);
    char* name = q;
    char* nameStop = nameEnd(q);
    mark(name, nameStop, why.name, why.nameLength);
    if (!nameStop) return fail(why.nameLength ? XmlFault::kNameAtLineEnd : XmlFault::kNoName, p);
    CXmlNode* node = newNode(name, nameStop, XML_NODE_DECL);
    if (!node) return fail(XmlFault::kMemory, p);
    CXmlAttrib* lastOfNode = nullptr;
    q = nameStop;
    for (;;) {
      q = skipBlanks(q);
      if (*q == '\0' || IsDelimiter(*q)) break;
      char* attribName = q;
      char* attribStop = nameEnd(q);
      mark(attribName, attribStop, why.attrib, why.attribLength);
      if (!attribStop)
        return fail(why.attribLength ? XmlFault::kNameAtLineEnd : XmlFault::kNoName, p);
      q = skipBlanks(attribStop);
      if (*q != '=') return fail(XmlFault::kAttribNoEquals, p);
      q = skipBlanks(q + 1);
      if (*q != '"' && *q != '\'') return fail(XmlFault::kAttribNotQuoted, p);
      char quote = *q;
      char* value = q + 1;
      char* close = value;
      while (close < end && *close != '\0' && *close != quote) ++close;
      if (*close != quote) return fail(XmlFault::kAttribNotClosed, p);
      CXmlAttrib* a = new (std::nothrow) CXmlAttrib();
      if (!a) return fail(XmlFault::kMemory, p);
      if (lastAttrib)
        lastAttrib->nextCreated = a;
      else
        m_pAttribList = a;
      lastAttrib = a;
      if (lastOfNode)
        lastOfNode->next = a;
      else
        node->firstAttrib = a;
      lastOfNode = a;
      *attribStop = '\0';
      *close = '\0';
      a->name = attribName;
      a->value = value;
      q = close + 1;
    }
    // q < end here whenever *q is not zero, so q[1] is inside the buffer.
    why.end = at(q);
    why.attribLength = 0;
    if (q[0] == '?' && q[1] == '>') {
      if (!decl) return fail(XmlFault::kBadTagEnd, p);
      q += 2;
    } else if (q[0] == '/' && q[1] == '>') {
      if (decl) return fail(XmlFault::kBadTagEnd, p);
      node->type = XML_NODE_EMPTY;
      q += 2;
    } else if (q[0] == '>') {
      if (decl) return fail(XmlFault::kBadTagEnd, p);
      node->type = XML_NODE_ELEMENT;
      open = node;
      prev = nullptr;
      q += 1;
    } else {
      return fail(XmlFault::kBadTagEnd, p);
    }
    *nameStop = '\0';
    p = q;
  }

  if (open) {
    mark(open->name, open->name + open->nameLength, why.open, why.openLength);
    return fail(XmlFault::kUnclosed, end);
  }
  why = XmlParseFault();
  for (CXmlNode* n = m_pFirstNode; n; n = n->nextCreated) {
    if (n->type == XML_NODE_TEXT) n->name[n->nameLength] = '\0';
  }
  return 1;
}

CXmlNode* CXmlDocument::SelectNode(const char* path) const {
  if (!path) return nullptr;
  // Segments are compared in place; the caller's path is never written.
  CXmlNode* current = nullptr;
  const char* s = path;
  for (;;) {
    while (*s == '/' || *s == ' ' || *s == '\t') ++s;
    if (*s == '\0') return current;
    const char* e = s;
    while (*e != '\0' && *e != '/') ++e;
    const char* t = e;
    while (t > s && (t[-1] == ' ' || t[-1] == '\t')) --t;
    CXmlNode* child = current ? current->firstChild : m_pFirstNode;
    while (child && (child->type == XML_NODE_TEXT ||
                     !NameEqualsN(child->name, s, static_cast<size_t>(t - s)))) {
      child = child->nextSibling;
    }
    if (!child) return nullptr;
    current = child;
    s = e;
  }
}

char* CXmlDocument::GetText(const CXmlNode* node) const {
  if (!node || !node->firstChild || node->firstChild->type != XML_NODE_TEXT) return nullptr;
  return node->firstChild->name;
}

char* CXmlDocument::GetTextByPath(const char* path) const {
  return GetText(SelectNode(path));
}

CXmlNode* CXmlDocument::FindChild(const CXmlNode* parent, const char* name) const {
  if (!name) return nullptr;
  for (CXmlNode* n = parent ? parent->firstChild : m_pFirstNode; n; n = n->nextSibling) {
    if (n->type != XML_NODE_TEXT && NameEquals(n->name, name)) return n;
  }
  return nullptr;
}

CXmlNode* CXmlDocument::GetFirstChild(const CXmlNode* node) const {
  return node ? node->firstChild : m_pFirstNode;
}

CXmlNode* CXmlDocument::GetNextSibling(const CXmlNode* node) const {
  return node ? node->nextSibling : nullptr;
}

char* CXmlDocument::GetAttrib(const CXmlNode* node, const char* name) const {
  CXmlAttrib* a = FindAttrib(node, name);
  return a ? a->value : nullptr;
}

CXmlAttrib* CXmlDocument::FindAttrib(const CXmlNode* node, const char* name) const {
  if (!node || !name) return nullptr;
  for (CXmlAttrib* a = node->firstAttrib; a; a = a->next) {
    if (NameEquals(a->name, name)) return a;
  }
  return nullptr;
}

CXmlAttrib* CXmlDocument::GetFirstAttrib(const CXmlNode* node) const {
  return node ? node->firstAttrib : nullptr;
}

CXmlAttrib* CXmlDocument::GetNextAttrib(const CXmlAttrib* attrib) const {
  return attrib ? attrib->next : nullptr;
}
