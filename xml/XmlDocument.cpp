#include "xml/XmlDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vz {

namespace {

// Blanks separate markup and are trimmed from texts.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes that end a name. The apostrophe is deliberately not among them.
inline bool IsDelimiter(char c) {
  return IsBlank(c) || c == '<' || c == '>' || c == '/' || c == '?' || c == '=' || c == '"';
}

// The one forward pass of a parse, in the steps of the grammar the header describes:
//   document := (blanks (text | end tag | start tag))*, every element closed at the end
//   text     := bytes up to the next '<', inside an element (trimmed of blanks)
//   end tag  := "</" blanks name blanks ">", naming the open element
//   start tag := "<" ["?"] blanks name attributes ("?>" | "/>" | ">")
//   attribute := blanks name blanks "=" blanks quote bytes quote
// Names, values and end-tag names are ended in place with zero bytes as they are accepted;
// texts only after the whole pass, because the '<' after a text is still read. Every scan
// stops at a zero byte, and *end is zero, so none reads past end. A step that refuses records
// why (the fault the caller may have asked for) and returns false.
class XmlParser {
 public:
  XmlParser(char* text, uint32_t length, XmlParseFault& why, CXmlNode*& firstNode,
            CXmlAttrib*& firstAttrib)
      : m_pText(text),
        m_pEnd(text + length),
        m_rWhy(why),
        m_rpFirstNode(firstNode),
        m_rpFirstAttrib(firstAttrib) {}

  bool Document() {
    for (char* p = SkipBlanks(m_pText); p < m_pEnd && *p != '\0'; p = SkipBlanks(p)) {
      const bool ok = *p != '<' ? Text(p) : p[1] == '/' ? EndTag(p) : StartTag(p);
      if (!ok) return false;
    }
    if (m_pOpen) {
      Mark(m_pOpen->name, m_pOpen->name + m_pOpen->nameLength, m_rWhy.open, m_rWhy.openLength);
      return Fail(XmlFault::kUnclosed, m_pEnd);
    }
    m_rWhy = XmlParseFault();
    for (CXmlNode* n = m_rpFirstNode; n; n = n->nextCreated) {
      if (n->type == XML_NODE_TEXT) n->name[n->nameLength] = '\0';
    }
    return true;
  }

 private:
  // Character data from p to the next '<'; p is left at that '<'.
  bool Text(char*& p) {
    char* lt = p;
    while (lt < m_pEnd && *lt != '\0' && *lt != '<') ++lt;
    if (!m_pOpen) return Fail(XmlFault::kTextAtTop, p);
    if (*lt != '<') return Fail(XmlFault::kTextCutOff, p);
    char* stop = lt;
    while (stop > p && IsBlank(stop[-1])) --stop;
    if (!NewNode(p, stop, XML_NODE_TEXT)) return Fail(XmlFault::kMemory, p);
    p = lt;
    return true;
  }

  // The end tag at p, which closes the open element; p is left after its '>'.
  bool EndTag(char*& p) {
    char* q = SkipBlanks(p + 2);
    if (*q == '\0' || *q == '>') return Fail(XmlFault::kEndTagNoName, p);
    char* gt = q;
    while (gt < m_pEnd && *gt != '\0' && *gt != '>') ++gt;
    if (*gt != '>') return Fail(XmlFault::kEndTagCutOff, p);
    char* stop = gt;
    while (stop > q && IsBlank(stop[-1])) --stop;
    Mark(q, stop, m_rWhy.name, m_rWhy.nameLength);
    if (!m_pOpen) return Fail(XmlFault::kEndTagAtTop, p);
    *stop = '\0';
    if (!NameEquals(q, m_pOpen->name)) {
      Mark(m_pOpen->name, m_pOpen->name + m_pOpen->nameLength, m_rWhy.open, m_rWhy.openLength);
      return Fail(XmlFault::kEndTagMismatch, p);
    }
    // The closed element is the last child of its parent; at the top level nothing links on.
    m_pPrev = m_pOpen->parent ? m_pOpen : nullptr;
    m_pOpen = m_pOpen->parent;
    p = gt + 1;
    return true;
  }

  // A start tag or a "<?...?>" tag at p: its node, its attributes, its end; p is left after it.
  bool StartTag(char*& p) {
    char* q = p + 1;
    const bool decl = *q == '?';
    if (decl) ++q;
    q = SkipBlanks(q);
    char* name = q;
    char* nameStop = NameEnd(q);
    Mark(name, nameStop, m_rWhy.name, m_rWhy.nameLength);
    if (!nameStop) {
      return Fail(m_rWhy.nameLength ? XmlFault::kNameAtLineEnd : XmlFault::kNoName, p);
    }
    CXmlNode* node = NewNode(name, nameStop, XML_NODE_DECL);
    if (!node) return Fail(XmlFault::kMemory, p);
    q = nameStop;
    if (!Attributes(p, node, q) || !TagEnd(p, node, decl, q)) return false;
    *nameStop = '\0';
    p = q;
    return true;
  }

  // The attributes of the tag at tag, from q up to the first delimiter (or zero byte) that
  // does not start one; q is left there.
  bool Attributes(const char* tag, CXmlNode* node, char*& q) {
    CXmlAttrib* lastOfNode = nullptr;
    for (;;) {
      q = SkipBlanks(q);
      if (*q == '\0' || IsDelimiter(*q)) return true;
      char* attribName = q;
      char* attribStop = NameEnd(q);
      Mark(attribName, attribStop, m_rWhy.attrib, m_rWhy.attribLength);
      if (!attribStop) {
        return Fail(m_rWhy.attribLength ? XmlFault::kNameAtLineEnd : XmlFault::kNoName, tag);
      }
      q = SkipBlanks(attribStop);
      if (*q != '=') return Fail(XmlFault::kAttribNoEquals, tag);
      q = SkipBlanks(q + 1);
      if (*q != '"' && *q != '\'') return Fail(XmlFault::kAttribNotQuoted, tag);
      const char quote = *q;
      char* value = q + 1;
      char* close = value;
      while (close < m_pEnd && *close != '\0' && *close != quote) ++close;
      if (*close != quote) return Fail(XmlFault::kAttribNotClosed, tag);
      CXmlAttrib* a = NewAttrib(node, lastOfNode);
      if (!a) return Fail(XmlFault::kMemory, tag);
      lastOfNode = a;
      *attribStop = '\0';
      *close = '\0';
      a->name = attribName;
      a->value = value;
      q = close + 1;
    }
  }

  // The end of the tag at tag, at q: "?>" for a "<?" tag, "/>" or ">" for an element, which
  // sets the node's type (">" opens it); q is left after it.
  bool TagEnd(const char* tag, CXmlNode* node, bool decl, char*& q) {
    // q < end here whenever *q is not zero, so q[1] is inside the buffer.
    m_rWhy.end = At(q);
    m_rWhy.attribLength = 0;
    if (q[0] == '?' && q[1] == '>') {
      if (!decl) return Fail(XmlFault::kBadTagEnd, tag);
      q += 2;
    } else if (q[0] == '/' && q[1] == '>') {
      if (decl) return Fail(XmlFault::kBadTagEnd, tag);
      node->type = XML_NODE_EMPTY;
      q += 2;
    } else if (q[0] == '>') {
      if (decl) return Fail(XmlFault::kBadTagEnd, tag);
      node->type = XML_NODE_ELEMENT;
      m_pOpen = node;
      m_pPrev = nullptr;
      q += 1;
    } else {
      return Fail(XmlFault::kBadTagEnd, tag);
    }
    return true;
  }

  char* SkipBlanks(char* q) const {
    while (q < m_pEnd && IsBlank(*q)) ++q;
    return q;
  }

  // A name is a non-empty run of non-delimiters that a space, a tab or another delimiter ends
  // on the same line. Returns the byte after the run, or null.
  char* NameEnd(char* q) const {
    char* s = q;
    while (q < m_pEnd && *q != '\0' && !IsDelimiter(*q)) ++q;
    if (q == s || *q == '\0' || *q == '\r' || *q == '\n') return nullptr;
    return q;
  }

  uint32_t At(const char* q) const { return static_cast<uint32_t>(q - m_pText); }

  // Records why the parse stops; always false.
  bool Fail(XmlFault kind, const char* where) {
    m_rWhy.kind = kind;
    m_rWhy.at = At(where);
    return false;
  }

  // Marks the run of name bytes from q to stop (null: to the first delimiter, for a name that
  // ended wrong) as off/len.
  void Mark(const char* q, const char* stop, uint32_t& off, uint32_t& len) const {
    if (!stop) {
      for (stop = q; stop < m_pEnd && *stop != '\0' && !IsDelimiter(*stop);) ++stop;
    }
    off = At(q);
    len = static_cast<uint32_t>(stop - q);
  }

  // A node at the current place: after the previous one of its level, a child of the open
  // element, last in the creation list.
  CXmlNode* NewNode(char* name, char* nameStop, int32_t type) {
    CXmlNode* n = new (std::nothrow) CXmlNode();
    if (!n) return nullptr;
    if (m_pLastNode)
      m_pLastNode->nextCreated = n;
    else
      m_rpFirstNode = n;
    m_pLastNode = n;
    n->parent = m_pOpen;
    if (m_pOpen && !m_pOpen->firstChild) m_pOpen->firstChild = n;
    if (m_pPrev) m_pPrev->nextSibling = n;
    m_pPrev = n;
    n->name = name;
    n->nameLength = static_cast<int32_t>(nameStop - name);
    n->type = type;
    return n;
  }

  // An attribute after lastOfNode (null: the node's first), last in the creation list.
  CXmlAttrib* NewAttrib(CXmlNode* node, CXmlAttrib* lastOfNode) {
    CXmlAttrib* a = new (std::nothrow) CXmlAttrib();
    if (!a) return nullptr;
    if (m_pLastAttrib)
      m_pLastAttrib->nextCreated = a;
    else
      m_rpFirstAttrib = a;
    m_pLastAttrib = a;
    if (lastOfNode)
      lastOfNode->next = a;
    else
      node->firstAttrib = a;
    return a;
  }

  char* const m_pText;
  char* const m_pEnd;  // *m_pEnd is the zero byte after the input
  XmlParseFault& m_rWhy;
  CXmlNode*& m_rpFirstNode;  // the document's lists, which Clear releases
  CXmlAttrib*& m_rpFirstAttrib;
  CXmlNode* m_pOpen = nullptr;  // the element whose content is being read
  CXmlNode* m_pPrev = nullptr;  // the node after which the next one at this level is linked
  CXmlNode* m_pLastNode = nullptr;
  CXmlAttrib* m_pLastAttrib = nullptr;
};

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

FileRead ReadWholeFile(const char* path, char** bytes, uint32_t* length) {
  *bytes = nullptr;
  *length = 0;
  if (!path) return FileRead::kUnreadable;
  errno = 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return errno == ENOMEM ? FileRead::kMemory : FileRead::kUnreadable;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // LoadBuffer takes a signed 32-bit length, so 2 GiB and more is refused here (where long is
  // 32 bits, ftell already fails on such a file).
  // A directory opened as a file measures huge on some systems: only a file that yields a byte
  // is too large.
  const bool tooLarge = size > INT32_MAX && std::fseek(f, 0, SEEK_SET) == 0 &&
                        std::fgetc(f) != EOF && !std::ferror(f);
  if (size < 0 || size > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return tooLarge ? FileRead::kTooLarge : FileRead::kUnreadable;
  }
  char* read = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
  if (!read) {
    std::fclose(f);
    return FileRead::kMemory;
  }
  size_t got = std::fread(read, 1, static_cast<size_t>(size), f);
  // A read error (a directory opened as a file, for one) must not pass for an empty file.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    std::free(read);
    return FileRead::kUnreadable;
  }
  *bytes = read;
  *length = static_cast<uint32_t>(got);
  return FileRead::kRead;
}

int CXmlDocument::LoadFile(const char* path) {
  Clear();
  char* bytes = nullptr;
  uint32_t length = 0;
  if (ReadWholeFile(path, &bytes, &length) != FileRead::kRead) return 0;
  return Adopt(bytes, length, nullptr);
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
  XmlParseFault dropped;
  XmlParser parser(m_pBuffer, m_dwLength, fault ? *fault : dropped, m_pFirstNode, m_pAttribList);
  return parser.Document() ? 1 : 0;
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

}  // namespace vz
