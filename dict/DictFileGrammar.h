// What a dictionary file is made of, in one place: the paths of its lists, the form and name of
// their entries and its limits; its names are compared as the XML reader compares them
// (xml/XmlName.h). Internal.
//
// CQdDict2::ImportFromXML (through dict/QdDictXml.h) and qdtool's `dict check` take these from
// here, so that a change of a limit reaches every reader at once.
#pragma once

#include <cstddef>

#include "xml/XmlName.h"

namespace vz {

// ---- the dictionary file ----

// The texts of the version and the build number.
constexpr const char* kDictVersionPath = "root/version";
constexpr const char* kDictBuildNoPath = "root/buildno";

// A list: the path of its first entry, and the name its entries have. Only the entries of that
// name and of the list's form (empty elements, or for sessions elements with content) count.
struct DictFileList {
  const char* path;
  const char* entry;
};
constexpr DictFileList kDictTypes = {"root/types/type", "type"};
constexpr DictFileList kDictAligns = {"root/aligns/align", "align"};
constexpr DictFileList kDictFields = {"root/fields/field", "field"};
constexpr DictFileList kDictSessions = {"root/sessions/session", "session"};

// The two children of a session that give a structure, in the order they are read.
constexpr const char* kDictSessionParts[2] = {"request", "response"};

// Limits. A file over the first four is refused; a request or response over the last as well.
constexpr int kDictMaxCodes = 256;  // type entries, and alignment entries
constexpr int kDictMaxFields = 8192;
constexpr int kDictMaxStructs = 8192;  // requests plus responses
constexpr int kDictMaxListFields = 1024;

// The bytes of "desc" a field record keeps (the 21st byte of the member is always 0).
constexpr size_t kDictDescBytes = 20;

}  // namespace vz
