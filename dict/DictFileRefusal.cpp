// The reading of a dictionary file that says why it is refused (dict/DictFileRefusal.h).
//
// This file holds no member of an exported class: qdtool and the Python module compile it to
// explain, with the library's own reader and steps, what the shared library refused.
#include "dict/DictFileRefusal.h"

#include <cstring>

#include "codec/Decimal.h"
#include "dict/DictFileGrammar.h"
#include "dict/QdDictXml.h"
#include "xml/XmlDocument.h"

namespace vz {

namespace {

constexpr const char* kTooLargeReason = "2 GiB or more, which the library's reader refuses";
constexpr const char* kReadMemoryReason = "memory ran out while the file was read";

// A text that grows on the heap. An append that finds no memory makes the whole text fail, so a
// reason is either whole or absent, never cut.
class HeapText {
 public:
  HeapText() = default;
  ~HeapText() { std::free(m_pszText); }
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;

  HeapText& Add(const char* s, size_t n) {
    if (m_bFailed || !Room(n)) return *this;
    if (n) std::memcpy(m_pszText + m_nLength, s, n);
    m_nLength += n;
    m_pszText[m_nLength] = '\0';
    return *this;
  }
  HeapText& Add(const char* s) { return Add(s, std::strlen(s)); }
  HeapText& Number(uint64_t v) {
    char digits[20];
    size_t n = 0;
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    return Add(digits + sizeof digits - n, n);
  }

  // The text, handed over to the caller; null when an append failed.
  char* Take() {
    if (!m_bFailed && !m_pszText) Room(0);
    char* text = m_bFailed ? nullptr : m_pszText;
    if (!m_bFailed) m_pszText = nullptr;
    return text;
  }

 private:
  bool Room(size_t more) {
    if (m_pszText && m_nLength + more < m_nCapacity) return true;
    size_t capacity = m_nCapacity ? m_nCapacity : 64;
    while (capacity <= m_nLength + more) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(m_pszText, capacity));
    if (!grown) {
      m_bFailed = true;
      return false;
    }
    m_pszText = grown;
    m_pszText[m_nLength] = '\0';
    m_nCapacity = capacity;
    return true;
  }

  char* m_pszText = nullptr;
  size_t m_nLength = 0;
  size_t m_nCapacity = 0;
  bool m_bFailed = false;
};

// The text of the reading, with its length: offsets past it give nothing.
struct Text {
  const char* bytes;
  size_t length;

  // 1 + the line breaks before offset.
  size_t LineAt(size_t offset) const {
    if (offset > length) offset = length;
    size_t line = 1;
    for (size_t i = 0; i < offset; ++i) line += bytes[i] == '\n' ? 1 : 0;
    return line;
  }
  // Whether the bytes at offset are s.
  bool HasAt(size_t offset, const char* s) const {
    const size_t n = std::strlen(s);
    return offset <= length && length - offset >= n && std::memcmp(bytes + offset, s, n) == 0;
  }
  // Up to n bytes from offset, as the fault gives a name: nothing past the end.
  HeapText& Span(HeapText& t, size_t offset, size_t n) const {
    if (offset > length) return t;
    return t.Add(bytes + offset, n < length - offset ? n : length - offset);
  }
};

// ---- the XML reader's refusal ----

// The reason of a tag end that does not fit its tag.
void BadTagEnd(const Text& text, const XmlParseFault& f, HeapText& t) {
  const bool decl = f.at + 1u < text.length && text.bytes[f.at + 1] == '?';
  const bool ends = f.end < text.length;
  if (!decl && text.HasAt(f.end, "?>")) {
    text.Span(t.Add("<"), f.name, f.nameLength).Add("> ends with \"?>\"");
  } else if (decl && text.HasAt(f.end, "/>")) {
    text.Span(t.Add("<?"), f.name, f.nameLength).Add("> ends with \"/>\"");
  } else if (decl && ends && text.bytes[f.end] == '>') {
    text.Span(t.Add("<?"), f.name, f.nameLength).Add("> ends with \">\"");
  } else {
    text.Span(t.Add("<"), f.name, f.nameLength).Add("> does not end with \">\" or \"/>\"");
  }
}

void ParseReason(const Text& text, const XmlParseFault& f, HeapText& t) {
  switch (f.kind) {
    case XmlFault::kTextAtTop:
      if (f.at == 0 && text.HasAt(0, "\xEF\xBB\xBF")) {
        t.Add("the file begins with a byte-order mark, which the library's reader refuses");
      } else {
        t.Add("text outside the root element");
      }
      return;
    case XmlFault::kTextCutOff:
      t.Add("text runs to the end of the file");
      return;
    case XmlFault::kEndTagNoName:
      t.Add("an end tag without a name");
      return;
    case XmlFault::kEndTagCutOff:
      t.Add("an end tag that is never closed");
      return;
    case XmlFault::kEndTagAtTop:
      text.Span(t.Add("the end tag </"), f.name, f.nameLength).Add("> closes no element");
      return;
    case XmlFault::kEndTagMismatch:
      text.Span(t.Add("the end tag </"), f.name, f.nameLength).Add("> closes <");
      text.Span(t, f.open, f.openLength).Add("> of line ").Number(text.LineAt(f.open));
      return;
    case XmlFault::kNoName:  // an attribute's name is never empty: it starts at a byte
      t.Add("an element without a name");
      return;
    case XmlFault::kNameAtLineEnd:
      t.Add("the name ");
      if (f.attribLength) {
        text.Span(t, f.attrib, f.attribLength);
      } else {
        text.Span(t, f.name, f.nameLength);
      }
      t.Add(" is followed by a line break (write a space first)");
      return;
    case XmlFault::kAttribNoEquals:
      text.Span(t.Add("<"), f.name, f.nameLength).Add(">: the attribute ");
      text.Span(t, f.attrib, f.attribLength).Add(" has no \"=\"");
      return;
    case XmlFault::kAttribNotQuoted:
    case XmlFault::kAttribNotClosed:
      text.Span(t.Add("<"), f.name, f.nameLength).Add(">: the value of ");
      text.Span(t, f.attrib, f.attribLength)
          .Add(f.kind == XmlFault::kAttribNotQuoted ? " is not quoted" : " is never closed");
      return;
    case XmlFault::kBadTagEnd:
      BadTagEnd(text, f, t);
      return;
    case XmlFault::kUnclosed:
      text.Span(t.Add("<"), f.open, f.openLength).Add("> of line ").Number(text.LineAt(f.open));
      t.Add(" is never closed");
      return;
    case XmlFault::kMemory:
    case XmlFault::kNone:
      break;
  }
  t.Add(kReadMemoryReason);
}

void ParseRefusal(const Text& text, const XmlParseFault& f, DictFileReading* out) {
  HeapText t;
  // The library's reader knows no comments: one fails wherever its text makes the tag fail.
  if (text.HasAt(f.at, "<!--")) {
    t.Add("a comment, which the library's reader refuses");
  } else {
    ParseReason(text, f, t);
  }
  out->verdict = f.kind == XmlFault::kMemory ? DictFileVerdict::kMemory : DictFileVerdict::kRefused;
  out->line = text.LineAt(f.at);
  out->why = t.Take();
}

// ---- the import's refusal ----

class Places {
 public:
  Places(const CXmlDocument& doc, const Text& text) : m_doc(doc), m_text(text) {}
  // The line of a node: where its name (for a text node, its text) lies in the document.
  size_t Line(const CXmlNode* n) const {
    return n ? m_text.LineAt(static_cast<size_t>(n->name - m_doc.GetBuffer())) : 0;
  }
  // <request id="4">, with the number as the import reads it.
  HeapText& Element(HeapText& t, const CXmlNode* e) const {
    const uint16_t id = static_cast<uint16_t>(ParseDecimal(m_doc.GetAttrib(e, "id")));
    return t.Add("<").Add(e->name).Add(" id=\"").Number(id).Add("\">");
  }
  const CXmlDocument& doc() const { return m_doc; }

 private:
  const CXmlDocument& m_doc;
  const Text& m_text;
};

// Whether the step stopped because a registration or a working array found no memory: the
// registrations refuse the lists the steps build for no other reason.
bool MemoryFault(DictFileFault fault) {
  return fault == DictFileFault::kMemory || fault == DictFileFault::kFieldsRefused ||
         fault == DictFileFault::kStructsRefused || fault == DictFileFault::kListRefused;
}

void ImportReason(const Places& at, const DictFileOutcome& o, HeapText& t) {
  using F = DictFileFault;
  const CXmlNode* e = o.node;
  switch (o.fault) {
    case F::kTooManyTypes:
    case F::kTooManyAligns:
    case F::kTooManyFields: {
      const int limit = o.fault == F::kTooManyFields ? kDictMaxFields : kDictMaxCodes;
      t.Add("the ").Number(limit + 1).Add(". <").Add(e->name).Add("> passes the limit of ");
      t.Number(limit);
      return;
    }
    case F::kTooManyStructs:
      t.Add("the ").Number(kDictMaxStructs + 1).Add(". structure passes the limit of ");
      t.Number(kDictMaxStructs);
      return;
    case F::kNoStructNumber:
      t.Add("<").Add(e->name).Add("> has ");
      t.Add(at.doc().GetAttrib(e, "id") ? "the id 0 (or no number)" : "no id");
      return;
    case F::kListTooLong:
      at.Element(t, e)
          .Add(" lists more than ")
          .Number(kDictMaxListFields)
          .Add(" fields, the limit");
      return;
    case F::kUnknownField:
      at.Element(t, e)
          .Add(" names the field '")
          .Add(o.other->name)
          .Add("', which no <field> defines");
      return;
    case F::kFieldNumberZero:
      at.Element(t, e).Add(" names the field '").Add(o.other->name).Add("' of line ");
      t.Number(at.Line(o.field)).Add(", whose number is 0");
      return;
    case F::kEmptyList:
      at.Element(t, e).Add(" lists no field");
      return;
    case F::kStructNumberLow:
      at.Element(t, e).Add(": structure numbers 0 to 2 take no field list");
      return;
    case F::kStructNumberTaken:
      at.Element(t, e).Add(": structure ").Number(o.number).Add(" is already defined on line ");
      t.Number(at.Line(o.other));
      return;
    case F::kFieldsRefused:
    case F::kStructsRefused:
    case F::kListRefused:
    case F::kMemory:
    case F::kNone:
      break;
  }
  t.Add("the library could not register it (memory ran out)");
}

void ImportRefusal(const Places& at, const DictFileOutcome& o, DictFileReading* out) {
  const CXmlNode* where =
      o.other && o.fault != DictFileFault::kStructNumberTaken ? o.other : o.node;
  HeapText t;
  ImportReason(at, o, t);
  out->verdict = MemoryFault(o.fault) ? DictFileVerdict::kMemory : DictFileVerdict::kRefused;
  out->line = at.Line(where);
  out->why = t.Take();
}

void Reset(DictFileReading* out) {
  std::free(out->why);
  out->why = nullptr;
  out->verdict = DictFileVerdict::kTaken;
  out->version = out->buildNo = 0;
  out->line = 0;
}

void Refuse(DictFileVerdict verdict, const char* why, DictFileReading* out) {
  out->verdict = verdict;
  out->why = HeapText().Add(why).Take();
}

}  // namespace

void ReadDictFileText(const char* text, size_t length, CQdDict2& dict, DictFileReading* out) {
  Reset(out);
  if (length > INT32_MAX) return Refuse(DictFileVerdict::kRefused, kTooLargeReason, out);
  const Text whole{text, length};
  CXmlDocument doc;
  XmlParseFault fault;
  if (!doc.LoadBuffer(text, static_cast<int32_t>(length), &fault))
    return ParseRefusal(whole, fault, out);
  const DictFileOutcome outcome = ImportDictFile(doc, dict);
  out->version = outcome.version;
  out->buildNo = outcome.buildNo;
  if (outcome.fault != DictFileFault::kNone) ImportRefusal(Places(doc, whole), outcome, out);
}

void ReadDictFile(const char* path, CQdDict2& dict, DictFileReading* out) {
  Reset(out);
  char* bytes = nullptr;
  uint32_t length = 0;
  switch (ReadWholeFile(path, &bytes, &length)) {
    case FileRead::kRead:
      break;
    case FileRead::kUnreadable:
      out->verdict = DictFileVerdict::kUnreadable;
      return;
    case FileRead::kTooLarge:
      return Refuse(DictFileVerdict::kRefused, kTooLargeReason, out);
    case FileRead::kMemory:
      return Refuse(DictFileVerdict::kMemory, kReadMemoryReason, out);
  }
  ReadDictFileText(bytes, length, dict, out);
  std::free(bytes);
}

char* RefusalReport(const char* name, size_t line, const char* why, const char* note) {
  HeapText t;
  t.Add(name);
  if (why && line) {
    t.Add(":").Number(line).Add(": refused: ").Add(why);
  } else if (why) {
    t.Add(": refused: ").Add(why);
  } else {
    t.Add(": refused by the library");
    if (note) t.Add(" (").Add(note).Add(")");
  }
  return t.Take();
}

char* DictFileRefusalText(const char* name, const DictFileReading& reading, const char* note) {
  if (reading.verdict == DictFileVerdict::kUnreadable)
    return HeapText().Add(name).Add(": cannot be opened or read").Take();
  return RefusalReport(name, reading.line, reading.why, note);
}

char* ExplainDictFileText(const char* name, const char* text, size_t length, const char* note) {
  CQdDict2 steps;
  DictFileReading reading;
  ReadDictFileText(text, length, steps, &reading);
  return DictFileRefusalText(name, reading, note);
}

}  // namespace vz
