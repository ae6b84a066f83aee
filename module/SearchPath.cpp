/*
 * Cuts the directory out of a module path and builds the search-path value that includes it,
 * working on strings alone. The loader passes the first function's result to the second and stops
 * when the length is 0, so the search never runs with an empty dir. Storing the new value is left
 * to the caller.
 */
#include "module/SearchPath.h"

#include <cstdlib>
#include <cstring>

namespace vz {

namespace {

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

size_t ModuleDirectory(const char* path, char* dir) {
  if (!path) return 0;
  size_t length = 0;
  while (length <= kModulePathCopyMax && path[length] != '\0') ++length;
  if (length > kModulePathCopyMax) return 0;

  // cut ends just past the last separator: "C:\x\a.dll" gives cut 5, then end 4, and so "C:\x".
  size_t cut = length;
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
  if (cut == 0) return 0;  // a bare file name: the platform's own search finds it
  const char separator = path[cut - 1];
  size_t end = cut - 1;
  while (end > 0 && IsPathSeparator(path[end - 1])) --end;
  if (end == 0) return 0;

  std::memcpy(dir, path, end);
  // end is below length here, so the extra byte and the terminator still fit in dir.
  if (end == 2 && path[1] == ':' && IsDriveLetter(path[0])) dir[end++] = separator;
  dir[end] = '\0';
  return end;
}

SearchPathEdit ExtendSearchPath(const char* current, size_t currentLength, const char* dir,
                                size_t dirLength, char separator, char** extended) {
  if (!current) currentLength = 0;
  // Only the starts of entries can begin a whole-entry occurrence.
  for (size_t at = 0; at + dirLength <= currentLength;) {
    const size_t end = at + dirLength;
    if (std::memcmp(current + at, dir, dirLength) == 0 &&
        (end == currentLength || current[end] == separator))
      return SearchPathEdit::kPresent;
    // With ':' and dir "/b", "/a:/b" fails at 0, then matches at 3, where the entry ends the
    // value.
    const void* next = std::memchr(current + at, separator, currentLength - at);
    if (!next) break;
    at = static_cast<size_t>(static_cast<const char*>(next) - current) + 1;
  }

  const bool separatorFirst = currentLength > 0 || separator != ':';
  const size_t size = currentLength + (separatorFirst ? 1 : 0) + dirLength + 1;
  char* value = static_cast<char*>(std::malloc(size));
  // *extended is set only on success, so the other results leave nothing to free.
  if (!value) return SearchPathEdit::kNoMemory;
  char* out = value;
  if (currentLength > 0) {
    std::memcpy(out, current, currentLength);
    out += currentLength;
  }
  if (separatorFirst) *out++ = separator;
  std::memcpy(out, dir, dirLength);
  out[dirLength] = '\0';
  *extended = value;
  return SearchPathEdit::kExtended;
}

}  // namespace vz
