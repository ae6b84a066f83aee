// The import of a dictionary file in its steps (dict/QdDictXml.h): one RegisterFieldInfo, one
// RegisterStruct and one RegisterStructField per structure.
//
// The file: a "root" element holding "version" (major.minor) and "buildno" texts, the lists
// "types/type" and "aligns/align" (empty elements with "id" and "name"), "fields/field" (empty
// elements with "id", "name", "desc", "type", "align", "width", "visible", "cache") and
// "sessions/session" (elements holding a "request" and/or a "response" whose "id" is the
// structure number and whose children name its fields in column order). The paths, forms and
// limits are those of dict/DictFileGrammar.h.
//
// This file holds no member of an exported class: qdtool's `dict check` compiles it to run the
// same steps against the shared library's dictionary.
#include "dict/QdDictXml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "codec/Decimal.h"

#if !defined(__cpp_lib_to_chars) && defined(_WIN32)
// libc++ 14, whose headers the MSVC-ABI build compiles with, has no floating-point from_chars:
// the C runtime's conversion under the "C" locale stands in (correctly rounded in the UCRT).
#include <clocale>
#include <cstdlib>
#define VZ_FIXED_DECIMAL_BY_UCRT 1
#endif

namespace vz {

namespace {

// The number of entries of the list, and the first one beyond limit (null when there is none).
int CountEntries(const CXmlDocument& doc, const DictFileList& list, int32_t form, int limit,
                 const CXmlNode** over) {
  int count = 0;
  *over = nullptr;
  for (CXmlNode* n = doc.SelectNode(list.path); n; n = doc.GetNextSibling(n)) {
    if (!IsDictEntry(n, list.entry, form)) continue;
    if (count++ == limit) *over = n;
  }
  return count;
}

const char* OrEmpty(const char* s) {
  return s ? s : "";
}

// The field names by a hash of their ASCII-lowercase bytes, so that each field reference of
// a session is found without walking the whole field list. Every chain holds its fields in
// file order, so the first equal name (NameEquals) on it is the first in the file, the one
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
      if (NameEquals(m_ppszNames[i], name)) return i;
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
  const char* names[kDictMaxCodes];
  uint8_t codes[kDictMaxCodes];
  int count;

  // Code of the first entry named name (ignoring ASCII case); 0 for a null or unknown name.
  uint8_t Find(const char* name) const {
    if (!name) return 0;
    for (int i = 0; i < count; ++i) {
      if (NameEquals(names[i], name)) return codes[i];
    }
    return 0;
  }
};

// Step 2 for one list. Fails when the list has more than kDictMaxCodes entries.
DictFileFault ReadCodes(const CXmlDocument& doc, const DictFileList& from, DictFileFault tooMany,
                        CodeList* list, const CXmlNode** at) {
  list->count = 0;
  if (CountEntries(doc, from, XML_NODE_EMPTY, kDictMaxCodes, at) > kDictMaxCodes) return tooMany;
  for (CXmlNode* n = doc.SelectNode(from.path); n; n = doc.GetNextSibling(n)) {
    if (!IsDictEntry(n, from.entry, XML_NODE_EMPTY)) continue;
    list->names[list->count] = OrEmpty(doc.GetAttrib(n, "name"));
    list->codes[list->count] = static_cast<uint8_t>(ParseDecimal(doc.GetAttrib(n, "id")));
    ++list->count;
  }
  return DictFileFault::kNone;
}

// The fields of step 3: the records, and each one's name and entry beside it.
struct FieldTable {
  int count = 0;
  std::unique_ptr<tagFIELDINFO[]> records;
  std::unique_ptr<const char*[]> names;
  std::unique_ptr<const CXmlNode*[]> nodes;
};

// The record of one field entry, all 35 bytes first set to 0.
void ReadFieldRecord(const CXmlDocument& doc, const CXmlNode* n, const CodeList& types,
                     const CodeList& aligns, tagFIELDINFO& f) {
  std::memset(&f, 0, sizeof f);
  f.wFieldID = static_cast<uint16_t>(ParseDecimal(doc.GetAttrib(n, "id")));
  f.byType = types.Find(doc.GetAttrib(n, "type"));
  f.byAlign = aligns.Find(doc.GetAttrib(n, "align"));
  f.wWidth = static_cast<uint16_t>(ParseDecimal(doc.GetAttrib(n, "width")));
  const char* desc = OrEmpty(doc.GetAttrib(n, "desc"));
  for (size_t k = 0; k < kDictDescBytes && desc[k] != '\0'; ++k) f.szDesc[k] = desc[k];
  f.byVisible = static_cast<uint8_t>(ParseDecimal(doc.GetAttrib(n, "visible")));
  f.byCache = static_cast<uint8_t>(ParseDecimal(doc.GetAttrib(n, "cache")));
}

// Step 3: reads the field entries and registers them (when there is at least one).
DictFileFault ReadFields(const CXmlDocument& doc, const CodeList& types, const CodeList& aligns,
                         CQdDict2& dict, FieldTable& table, const CXmlNode** at) {
  const int count = CountEntries(doc, kDictFields, XML_NODE_EMPTY, kDictMaxFields, at);
  if (count > kDictMaxFields) return DictFileFault::kTooManyFields;
  if (count == 0) return DictFileFault::kNone;
  table.records.reset(new (std::nothrow) tagFIELDINFO[count]);
  table.names.reset(new (std::nothrow) const char*[count]);
  table.nodes.reset(new (std::nothrow) const CXmlNode*[count]);
  if (!table.records || !table.names || !table.nodes) return DictFileFault::kMemory;
  for (CXmlNode* n = doc.SelectNode(kDictFields.path); n; n = doc.GetNextSibling(n)) {
    if (!IsDictEntry(n, kDictFields.entry, XML_NODE_EMPTY)) continue;
    ReadFieldRecord(doc, n, types, aligns, table.records[table.count]);
    table.names[table.count] = OrEmpty(doc.GetAttrib(n, "name"));
    table.nodes[table.count] = n;
    ++table.count;
  }
  if (!dict.RegisterFieldInfo(table.records.get(), static_cast<uint16_t>(count)))
    return DictFileFault::kFieldsRefused;
  return DictFileFault::kNone;
}

// The structures of step 4, in file order: each one's number and element.
struct StructTable {
  int count = 0;
  std::unique_ptr<uint16_t[]> numbers;
  std::unique_ptr<const CXmlNode*[]> nodes;
};

// Step 4: reads the structure numbers and registers them (when there is at least one).
DictFileFault ReadStructNumbers(const CXmlDocument& doc, CQdDict2& dict, StructTable& table,
                                DictFileOutcome& out) {
  int count = 0;
  ForEachStructElement(doc, [&](const CXmlNode* e) {
    if (count++ == kDictMaxStructs) out.node = e;
    return count <= kDictMaxStructs;
  });
  if (count > kDictMaxStructs) return DictFileFault::kTooManyStructs;
  if (count == 0) return DictFileFault::kNone;
  table.numbers.reset(new (std::nothrow) uint16_t[count]);
  table.nodes.reset(new (std::nothrow) const CXmlNode*[count]);
  if (!table.numbers || !table.nodes) return DictFileFault::kMemory;
  const bool numbered = ForEachStructElement(doc, [&](const CXmlNode* e) {
    const uint16_t number = static_cast<uint16_t>(ParseDecimal(doc.GetAttrib(e, "id")));
    if (number == 0) out.node = e;
    table.numbers[table.count] = number;
    table.nodes[table.count++] = e;
    return number != 0;
  });
  if (!numbered) return DictFileFault::kNoStructNumber;
  if (!dict.RegisterStruct(table.numbers.get(), static_cast<uint16_t>(count)))
    return DictFileFault::kStructsRefused;
  return DictFileFault::kNone;
}

// Step 5 for one request or response: its list from its children, then registered. A refusal
// of the registration is told apart afterwards (an empty list, a number of 2 or less, a number an
// earlier element already gave its list) without changing what was asked of the dictionary.
DictFileFault ReadList(const FieldTable& fields, const FieldNameIndex& byName,
                       const StructTable& structs, int k, uint16_t* list, CQdDict2& dict,
                       DictFileOutcome& out) {
  const CXmlNode* e = structs.nodes[k];
  const uint16_t number = structs.numbers[k];
  out.node = e;
  int n = 0;
  for (const CXmlNode* c = e->firstChild; c; c = c->nextSibling) {
    out.other = c;
    if (n == kDictMaxListFields) return DictFileFault::kListTooLong;
    const int found = byName.Find(c->name);
    if (found < 0) return DictFileFault::kUnknownField;
    if (fields.records[found].wFieldID == 0) {
      out.field = fields.nodes[found];
      return DictFileFault::kFieldNumberZero;
    }
    list[n++] = fields.records[found].wFieldID;
  }
  out.other = nullptr;
  if (dict.RegisterStructField(number, list, static_cast<uint16_t>(n))) return DictFileFault::kNone;
  out.number = number;
  if (n == 0) return DictFileFault::kEmptyList;
  if (number <= 2) return DictFileFault::kStructNumberLow;
  for (int j = 0; j < k; ++j)
    if (structs.numbers[j] == number) {
      out.other = structs.nodes[j];
      return DictFileFault::kStructNumberTaken;
    }
  return DictFileFault::kListRefused;
}

// Step 5: the field list of every structure of step 4.
DictFileFault ReadLists(const FieldTable& fields, const StructTable& structs, CQdDict2& dict,
                        DictFileOutcome& out) {
  if (structs.count == 0) return DictFileFault::kNone;
  std::unique_ptr<uint16_t[]> list(new (std::nothrow) uint16_t[kDictMaxListFields]);
  FieldNameIndex byName;
  if (!list || !byName.Build(fields.names.get(), fields.count)) return DictFileFault::kMemory;
  for (int k = 0; k < structs.count; ++k) {
    const DictFileFault fault = ReadList(fields, byName, structs, k, list.get(), dict, out);
    if (fault != DictFileFault::kNone) return fault;
  }
  out.node = out.other = nullptr;
  return DictFileFault::kNone;
}

}  // namespace

bool IsDictEntry(const CXmlNode* n, const char* entry, int32_t form) {
  return n->type == form && NameEquals(n->name, entry);
}

// The minor part is the integer part of (v - major) * 100 in double precision, truncated, not
// rounded: "1.02" gives 0x0102 but "2.01" gives 0x0200, as every writer of these files has
// always seen it.
uint16_t ReadDictVersion(const char* text) {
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
#if VZ_FIXED_DECIMAL_BY_UCRT
  // The span alone, without what follows it (an exponent is no part of this grammar), and the
  // "C" locale whatever the process's: the text is copied and the locale made for this call.
  if (any) {
    const size_t n = static_cast<size_t>(p - start);
    std::unique_ptr<char[]> span(new (std::nothrow) char[n + 1]);
    _locale_t c = _create_locale(LC_NUMERIC, "C");
    bool read = span != nullptr && c != nullptr;
    if (read) {
      std::memcpy(span.get(), start, n);
      span[n] = '\0';
      char* end = nullptr;
      v = _strtod_l(span.get(), &end, c);
      read = end == span.get() + n;
    }
    if (c != nullptr) _free_locale(c);
    if (!read) return 0;
  }
#else
  if (any && std::from_chars(start, p, v, std::chars_format::fixed).ec != std::errc()) return 0;
#endif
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

DictFileOutcome ImportDictFile(const CXmlDocument& doc, CQdDict2& dict) {
  DictFileOutcome out;
  if (const char* version = doc.GetTextByPath(kDictVersionPath))
    out.version = ReadDictVersion(version);
  if (const char* build = doc.GetTextByPath(kDictBuildNoPath))
    out.buildNo = static_cast<uint16_t>(ParseDecimal(build));

  std::unique_ptr<CodeList> types(new (std::nothrow) CodeList);
  std::unique_ptr<CodeList> aligns(new (std::nothrow) CodeList);
  FieldTable fields;
  StructTable structs;
  out.fault = !types || !aligns ? DictFileFault::kMemory : DictFileFault::kNone;
  if (out.fault == DictFileFault::kNone)
    out.fault = ReadCodes(doc, kDictTypes, DictFileFault::kTooManyTypes, types.get(), &out.node);
  if (out.fault == DictFileFault::kNone)
    out.fault = ReadCodes(doc, kDictAligns, DictFileFault::kTooManyAligns, aligns.get(), &out.node);
  if (out.fault == DictFileFault::kNone)
    out.fault = ReadFields(doc, *types, *aligns, dict, fields, &out.node);
  if (out.fault == DictFileFault::kNone) out.fault = ReadStructNumbers(doc, dict, structs, out);
  if (out.fault == DictFileFault::kNone) out.fault = ReadLists(fields, structs, dict, out);
  return out;
}

}  // namespace vz
