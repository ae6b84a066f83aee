// The name comparison of the XML reader: element and attribute names are equal ignoring the case
// of ASCII letters, whatever the locale. Internal; the dictionary file's grammar and the field
// mapper's file compare their names so too.
#pragma once

#include <cstddef>

namespace vz {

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

}  // namespace vz
