// What a dictionary file is made of, in one place: the paths of its lists, the form and name of
// their entries, its limits, and the name comparison of the XML reader it is read with. Internal.
//
// CQdDict2::ImportFromXML (through dict/QdDictXml.h), the XML reader and qdtool's
// `dict check` all take these from here, so that a change of a limit or of the name rule reaches
// every reader at once. The header needs nothing but <cstddef>: the XML reader includes it too.
#pragma once

#include <cstddef>

namespace vz {

// ---- names ----

// An ASCII capital letter as its small letter; every other byte as it is (GBK bytes included).
inline unsigned char LowerAscii(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Compares two zero-terminated names ignoring the case of ASCII letters only; true when equal.
// False when either is null. The result never depends on the locale.
inline bool NameEquals(const char* a, const char* b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

// name (zero-terminated) equals the len bytes of segment, ignoring ASCII case.
inline bool NameEqualsN(const char* name, const char* segment, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    if (name[i] == '\0' || LowerAscii(name[i]) != LowerAscii(segment[i])) return false;
  }
  return name[len] == '\0';
}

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
