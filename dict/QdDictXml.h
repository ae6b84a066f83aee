// The import of a dictionary file, in the steps CQdDict2::ImportFromXML takes, on a document
// already loaded. Internal.
//
// The steps stop at the first fault and say which it is and at which node, so that the same code
// gives the library its verdict and qdtool's `dict check` its reason. They register through the
// public registration calls of the dictionary they are given, so the tool runs them against the
// shared library's own dictionary object.
//
// The steps, in order (a list is its first entry and every sibling after it; only the siblings
// of the entry's name and form count, see dict/DictFileGrammar.h):
//   1. version and build number (the texts of root/version and root/buildno);
//   2. the type list and the alignment list: name -> code, at most kDictMaxCodes entries each;
//   3. the fields: one record per entry, its name kept beside it; registered replacing;
//   4. the structure numbers: the "id" of every request and response of the sessions, in file
//      order; registered replacing;
//   5. the field lists: each child of a request or response names a field; registered once per
//      structure with the non-replacing call.
#pragma once

#include <cstdint>

#include "dict/DictFileGrammar.h"
#include "dict/QdDict2.h"
#include "xml/XmlDocument.h"

namespace vz {

// Where an import stops. node is the element (or child) at fault; other and number are given
// where the comment says so.
enum class DictFileFault {
  kNone,
  kMemory,             // working memory could not be had
  kTooManyTypes,       // node: the first type entry over the limit
  kTooManyAligns,      // node: the first alignment entry over the limit
  kTooManyFields,      // node: the first field entry over the limit
  kFieldsRefused,      // RegisterFieldInfo refused
  kTooManyStructs,     // node: the first request or response over the limit
  kNoStructNumber,     // node: a request or response whose "id" reads as 0 or is missing
  kStructsRefused,     // RegisterStruct refused
  kListTooLong,        // node: the request or response; other: its first child over the limit
  kUnknownField,       // node: the request or response; other: the child that names no field
  kFieldNumberZero,    // node: the request or response; other: the child; field: its field
  kEmptyList,          // node: a request or response without children
  kStructNumberLow,    // node: the request or response; number: its structure number (<= 2)
  kStructNumberTaken,  // node: the request or response; other: the earlier one of that number
  kListRefused,        // node: the request or response whose list RegisterStructField refused
};

struct DictFileOutcome {
  uint16_t version = 0;  // step 1; kept whatever comes after
  uint16_t buildNo = 0;
  DictFileFault fault = DictFileFault::kNone;
  const CXmlNode* node = nullptr;
  const CXmlNode* other = nullptr;
  const CXmlNode* field = nullptr;
  uint16_t number = 0;
};

// Runs the steps on doc into dict, whose tables the caller has emptied. Everything registered
// before a fault stays registered (there is no rollback).
DictFileOutcome ImportDictFile(const CXmlDocument& doc, CQdDict2& dict);

// Whether n is an entry of a list: its name (ignoring ASCII case) and its form (XML_NODE_EMPTY
// for types, alignments and fields; XML_NODE_ELEMENT for sessions).
bool IsDictEntry(const CXmlNode* n, const char* entry, int32_t form);

// The text "major.minor" as major * 256 + minor, each cut to 8 bits (see the .cpp for the
// truncation of the minor part).
uint16_t ReadDictVersion(const char* text);

// Visits every request and response of the sessions in file order (per session the request,
// then the response, each the first child of that name), from the first session entry on; stops
// when visit returns false. Returns false when a visit did.
template <typename Visit>
bool ForEachStructElement(const CXmlDocument& doc, Visit visit) {
  for (const CXmlNode* s = doc.SelectNode(kDictSessions.path); s; s = doc.GetNextSibling(s)) {
    if (!IsDictEntry(s, kDictSessions.entry, XML_NODE_ELEMENT)) continue;
    for (const char* part : kDictSessionParts) {
      const CXmlNode* e = doc.FindChild(s, part);
      if (e && !visit(e)) return false;
    }
  }
  return true;
}

}  // namespace vz
