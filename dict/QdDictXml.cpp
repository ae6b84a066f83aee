// CQdDict2::ImportFromXML: the dictionary file, turned into one RegisterFieldInfo, one
// RegisterStruct and one RegisterStructField per structure.
//
// The file: a "root" element holding "version" (major.minor) and "buildno" texts, the lists
// "types/type" and "aligns/align" (empty elements with "id" and "name"), "fields/field" (empty
// elements with "id", "name", "desc", "type", "align", "width", "visible", "cache") and
// "sessions/session" (elements holding a "request" and/or a "response" whose "id" is the
// structure number and whose children name its fields in column order). A list is its first
// element and every sibling after it; only siblings of the list's name and form count.
//
// Limits: 256 types, 256 alignments, 8192 fields, 8192 structures, 1024 fields per request or
// response. A file over any of them is refused with 0.
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "codec/Decimal.h"
#include "dict/QdDict2.h"
#include "xml/XmlDocument.h"

using vz::ParseDecimal;
using vz::XML_NODE_ELEMENT;
using vz::XML_NODE_EMPTY;
using vz::XmlNameEquals;

namespace {

const int kMaxCodes = 256;
const int kMaxFields = 8192;
const int kMaxStructs = 8192;
const int kMaxListFields = 1024;

// A list entry counts when it has the list's element name and the given form.
bool IsEntry(const CXmlNode* n, const char* name, int32_t type) {
  return n->type == type && XmlNameEquals(n->name, name);
}

int CountEntries(const CXmlDocument& doc, const char* path, const char* name, int32_t type) {
  int count = 0;
  for (CXmlNode* n = doc.SelectNode(path); n; n = doc.GetNextSibling(n)) {
    if (IsEntry(n, name, type)) ++count;
  }
  return count;
}

const char* OrEmpty(const char* s) {
  return s ? s : "";
}

inline unsigned char LowerAscii(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// The field names by a hash of their ASCII-lowercase bytes, so that each field reference of
// a session is found without walking the whole field list. Every chain holds its fields in
// file order, so the first equal name (XmlNameEquals) on it is the first in the file, the one
// a walk from the start finds.
class FieldNameIndex {
 public:
  // Returns false when no memory can be had.
  bool Build(const char* const* names, int count) {
    m_ppszNames = names;
    uint32_t buckets = 16;
    while (buckets < 2 * static_cast<uint32_t>(count)) buckets *= 2;
    m_dwMask = buckets - 1;
    m_pnHeads.reset(new (std::nothrow) int32_t[buckets]);
    m_pnNext.reset(new (std::nothrow) int32_t[count > 0 ? count : 1]);
    if (!m_pnHeads || !m_pnNext) return false;
    for (uint32_t b = 0; b < buckets; ++b) m_pnHeads[b] = -1;
    // Last to first, each put in front: the chains end up in file order.
    for (int i = count - 1; i >= 0; --i) {
      const uint32_t b = Hash(names[i]) & m_dwMask;
      m_pnNext[i] = m_pnHeads[b];
      m_pnHeads[b] = i;
    }
    return true;
  }

  // Position of the first field named name ignoring ASCII case; -1 for none (or a null name).
  int Find(const char* name) const {
    if (!name) return -1;
    for (int32_t i = m_pnHeads[Hash(name) & m_dwMask]; i >= 0; i = m_pnNext[i]) {
      if (XmlNameEquals(m_ppszNames[i], name)) return i;
    }
    return -1;
  }

 private:
  static uint32_t Hash(const char* s) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (; *s; ++s) h = (h ^ LowerAscii(*s)) * 16777619u;
    return h;
  }

  const char* const* m_ppszNames = nullptr;
  uint32_t m_dwMask = 0;
  std::unique_ptr<int32_t[]> m_pnHeads;
  std::unique_ptr<int32_t[]> m_pnNext;
};

// A name -> code list ("types" or "aligns").
struct CodeList {
  const char* names[kMaxCodes];
  uint8_t codes[kMaxCodes];
  int count;

  // Code of the first entry named name (ignoring ASCII case); 0 for a null or unknown name.
  uint8_t Find(const char* name) const {
    if (!name) return 0;
    for (int i = 0; i < count; ++i) {
      if (XmlNameEquals(names[i], name)) return codes[i];
    }
    return 0;
  }
};

// Returns 0 when the list has more than kMaxCodes entries.
int ReadCodes(const CXmlDocument& doc, const char* path, const char* name, CodeList* list) {
  list->count = 0;
  if (CountEntries(doc, path, name, XML_NODE_EMPTY) > kMaxCodes) return 0;
  for (CXmlNode* n = doc.SelectNode(path); n; n = doc.GetNextSibling(n)) {
    if (!IsEntry(n, name, XML_NODE_EMPTY)) continue;
    list->names[list->count] = OrEmpty(doc.GetAttrib(n, "name"));
    list->codes[list->count] = static_cast<uint8_t>(ParseDecimal(doc.GetAttrib(n, "id")));
    ++list->count;
  }
  return 1;
}

// The text "major.minor" as major * 256 + minor, each cut to 8 bits. The minor part is the
// integer part of (v - major) * 100 in double precision, truncated, not rounded: "1.02" gives
// 0x0102 but "2.01" gives 0x0200, as every writer of these files has always seen it.
uint16_t ReadVersion(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Digits, then an optional point and fraction; no exponent. The span is converted correctly
  // rounded and whatever the locale's decimal point: a long text such as "0.9999999999999999"
  // must read as the double just below 1, not be rounded twice up to 1.
  const char* start = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool any = p != start;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) any = true;
  }
  double v = 0.0;
  if (any && std::from_chars(start, p, v, std::chars_format::fixed).ec != std::errc()) return 0;
  if (negative) v = -v;
  if (!std::isfinite(v)) return 0;
  // Each step is stored as a double: on x87 targets the intermediate values would otherwise keep
  // extended precision, and "1.02" would come out as 0x0101.
  volatile double rounded = v;
  double whole = std::trunc(rounded);
  volatile double fraction = rounded - whole;
  volatile double hundredths = fraction * 100.0;
  double minor = std::trunc(hundredths);  // within (-100, 100)
  // Cut to 8 bits by the integer's residue, defined for any finite size.
  int major8 = static_cast<int>(std::fmod(whole, 256.0));
  return static_cast<uint16_t>(static_cast<uint8_t>(major8) * 256 +
                               static_cast<uint8_t>(static_cast<int>(minor)));
}

}  // namespace

// Fails (0) on: a file that cannot be loaded; a list over its limit; a request or response
// without a nonzero "id", without children, with more than 1024 children, or naming a field
// that the file does not define or defines with number 0; a registration that refuses (a
// structure number used twice, one of 2 or less); memory that cannot be had. There is no
// rollback: after a failure the dictionary keeps what was set and registered before it.
int CQdDict2::ImportFromXML(const char* path) {
  m_wVersion = 0;
  m_wBuildNo = 0;
  Cleanup();

  CXmlDocument doc;
  if (!doc.LoadFile(path)) return 0;

  if (const char* version = doc.GetTextByPath("root/version")) m_wVersion = ReadVersion(version);
  if (const char* build = doc.GetTextByPath("root/buildno")) {
    m_wBuildNo = static_cast<uint16_t>(ParseDecimal(build));
  }

  std::unique_ptr<CodeList> types(new (std::nothrow) CodeList);
  std::unique_ptr<CodeList> aligns(new (std::nothrow) CodeList);
  if (!types || !aligns) return 0;
  if (!ReadCodes(doc, "root/types/type", "type", types.get())) return 0;
  if (!ReadCodes(doc, "root/aligns/align", "align", aligns.get())) return 0;

  // Fields, with each one's name kept beside its record for the session step.
  const char* const fieldPath = "root/fields/field";
  int fieldCount = CountEntries(doc, fieldPath, "field", XML_NODE_EMPTY);
  if (fieldCount > kMaxFields) return 0;
  std::unique_ptr<tagFIELDINFO[]> records;
  std::unique_ptr<const char*[]> fieldNames;
  if (fieldCount > 0) {
    records.reset(new (std::nothrow) tagFIELDINFO[fieldCount]);
    fieldNames.reset(new (std::nothrow) const char*[fieldCount]);
    if (!records || !fieldNames) return 0;
    int i = 0;
    for (CXmlNode* n = doc.SelectNode(fieldPath); n; n = doc.GetNextSibling(n)) {
      if (!IsEntry(n, "field", XML_NODE_EMPTY)) continue;
      tagFIELDINFO& f = records[i];
      std::memset(&f, 0, sizeof f);
      f.wFieldID = static_cast<uint16_t>(ParseDecimal(doc.GetAttrib(n, "id")));
      f.byType = types->Find(doc.GetAttrib(n, "type"));
      f.byAlign = aligns->Find(doc.GetAttrib(n, "align"));
      f.wWidth = static_cast<uint16_t>(ParseDecimal(doc.GetAttrib(n, "width")));
      const char* desc = OrEmpty(doc.GetAttrib(n, "desc"));
      for (size_t k = 0; k < sizeof f.szDesc - 1 && desc[k] != '\0'; ++k) f.szDesc[k] = desc[k];
      f.byVisible = static_cast<uint8_t>(ParseDecimal(doc.GetAttrib(n, "visible")));
      f.byCache = static_cast<uint8_t>(ParseDecimal(doc.GetAttrib(n, "cache")));
      fieldNames[i] = OrEmpty(doc.GetAttrib(n, "name"));
      ++i;
    }
    if (!RegisterFieldInfo(records.get(), static_cast<uint16_t>(fieldCount))) return 0;
  }

  // Sessions: a request and a response each give one structure, in file order.
  CXmlNode* firstSession = doc.SelectNode("root/sessions/session");
  if (!firstSession) return 1;
  int structCount = 0;
  for (CXmlNode* s = firstSession; s; s = doc.GetNextSibling(s)) {
    if (!IsEntry(s, "session", XML_NODE_ELEMENT)) continue;
    if (doc.FindChild(s, "request")) ++structCount;
    if (doc.FindChild(s, "response")) ++structCount;
    if (structCount > kMaxStructs) return 0;
  }
  if (structCount == 0) return 1;

  std::unique_ptr<uint16_t[]> numbers(new (std::nothrow) uint16_t[structCount]);
  std::unique_ptr<uint16_t[]> list(new (std::nothrow) uint16_t[kMaxListFields]);
  if (!numbers || !list) return 0;
  FieldNameIndex byName;
  if (!byName.Build(fieldNames.get(), fieldCount)) return 0;
  const char* const parts[2] = {"request", "response"};
  int k = 0;
  for (CXmlNode* s = firstSession; s; s = doc.GetNextSibling(s)) {
    if (!IsEntry(s, "session", XML_NODE_ELEMENT)) continue;
    for (const char* part : parts) {
      CXmlNode* e = doc.FindChild(s, part);
      if (!e) continue;
      numbers[k] = static_cast<uint16_t>(ParseDecimal(doc.GetAttrib(e, "id")));
      if (numbers[k] == 0) return 0;
      ++k;
    }
  }
  if (!RegisterStruct(numbers.get(), static_cast<uint16_t>(structCount))) return 0;

  k = 0;
  for (CXmlNode* s = firstSession; s; s = doc.GetNextSibling(s)) {
    if (!IsEntry(s, "session", XML_NODE_ELEMENT)) continue;
    for (const char* part : parts) {
      CXmlNode* e = doc.FindChild(s, part);
      if (!e) continue;
      int n = 0;
      for (CXmlNode* c = e->firstChild; c; c = c->nextSibling) {
        if (n == kMaxListFields) return 0;
        const int found = byName.Find(c->name);
        if (found < 0 || records[found].wFieldID == 0) return 0;
        list[n++] = records[found].wFieldID;
      }
      // Refuses an empty list, a number of 2 or less and a number already given its list.
      if (!RegisterStructField(numbers[k], list.get(), static_cast<uint16_t>(n))) return 0;
      ++k;
    }
  }
  return 1;
}
