#include "module/SearchPath.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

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

namespace {

bool IsAbsolute(const char* path, size_t length, bool windows) {
  if (!windows) return length > 0 && path[0] == '/';
  if (length >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsPathSeparator(path[2]))
    return true;
  return length >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

// out[0, outSize) = the pieces one after another and a zero byte: their length, or 0 when they
// do not fit.
size_t Join(char* out, size_t outSize,
            std::initializer_list<std::pair<const char*, size_t>> parts) {
  size_t n = 0;
  for (const auto& part : parts) {
    if (part.second >= outSize - n) return 0;
    std::memcpy(out + n, part.first, part.second);
    n += part.second;
  }
  out[n] = '\0';
  return n;
}

}  // namespace

bool NeedsCurrentDirectory(const char* dir, size_t dirLength, char separator) {
  const bool windows = separator != ':';
  if (!dir || dirLength == 0 || IsAbsolute(dir, dirLength, windows)) return false;
  return !(windows && dirLength >= 2 && IsDriveLetter(dir[0]) && dir[1] == ':');
}

size_t SearchPathEntry(const char* dir, size_t dirLength, const char* cwd, char separator,
                       char* out, size_t outSize) {
  if (!dir || dirLength == 0 || !out || outSize == 0) return 0;
  const bool windows = separator != ':';
  size_t n = 0;
  if (IsAbsolute(dir, dirLength, windows)) {
    n = Join(out, outSize, {{dir, dirLength}});
  } else if (windows && dirLength >= 2 && IsDriveLetter(dir[0]) && dir[1] == ':') {
    return 0;  // "C:x": relative to drive C's own current directory, which no one can see
  } else {
    const size_t cwdLength = cwd ? std::strlen(cwd) : 0;
    if (!IsAbsolute(cwd, cwdLength, windows)) return 0;
    if (windows && IsPathSeparator(dir[0])) {
      // From the root of the current drive: cwd's drive, or its UNC share, in front.
      size_t root = 2;
      if (IsPathSeparator(cwd[0])) {  // "\\server\share": up to the separator after the share
        size_t seps = 0;
        for (root = 2; root < cwdLength && seps < 2; ++root) seps += IsPathSeparator(cwd[root]);
        if (seps == 2) --root;
      }
      n = Join(out, outSize, {{cwd, root}, {dir, dirLength}});
    } else {
      const bool endsInSeparator = IsPathSeparator(cwd[cwdLength - 1]);
      const char* glue = windows ? "\\" : "/";
      n = Join(out, outSize,
               {{cwd, cwdLength}, {glue, endsInSeparator ? 0u : 1u}, {dir, dirLength}});
    }
  }
  if (n == 0 || std::memchr(out, separator, n) != nullptr) return 0;
  return n;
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
